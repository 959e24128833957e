/*
 * Pads the text, so a short notice wipes a longer one.
 */
#include "core/Notice.h"

#include "core/SettingsRecord.h"
#include "core/TextHelpers.h"
#include "screen/Screen.h"

void ShowNotice(std::string_view text) { WriteAt(2, 1, Fit(text, NoticeWidth) + " ", Settings.InfoColor); }
