#include "app/KeyLabels.h"

namespace {
constexpr const char* Blank = "      ";
}

const CountedString<6> KeyLabels[KeyLabelSets][10] = {
    // 1: main screen
    {"Desc  ", "ChConf", "View  ", "Edit  ", "Add   ", "Move  ", "Credit", "Delete", Blank, "Quit  "},
    // 2: main screen, Ctrl held
    {Blank, Blank, "Name  ", "Ext   ", "Time  ", "Size  ", "UnSort", Blank, "Print ", Blank},
    // 3: main screen, Alt held
    {"ChDrv ", Blank, Blank, Blank, Blank, Blank, Blank, Blank, "Config", Blank},
    // 4: record editor
    {Blank, "Save  ", "DIZ   ", Blank, Blank, "Insert", Blank, "Delete", Blank, "Cancel"},
    // 5: record editor, Ctrl held
    {Blank, Blank, Blank, Blank, Blank, Blank, Blank, Blank, Blank, Blank},
};
