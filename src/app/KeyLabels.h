#pragma once
// The five label sets of the function-key bar, six characters each.
#include "platform/CountedString.h"

constexpr int KeyLabelSets = 5;
// KeyLabels[set - 1][key - 1].
extern const CountedString<6> KeyLabels[KeyLabelSets][10];
