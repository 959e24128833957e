// Viewed files are anything on disk. Any bytes, cut into blocks anywhere,
// must render without a fault, keep the position on a cell of the buffer,
// never write past the 25 screen rows, keep the canvas bounded, and give the
// same picture as the same bytes in one block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "external/AnsiRenderer.h"
#include "platform/console/Video.h"
#include "screen/Screen.h"

namespace {

std::uint8_t Pattern(int i) { return static_cast<std::uint8_t>(i * 7 + 3); }

bool SameState(const AnsiRenderer& a, const AnsiRenderer& b) {
  return a.Cells == b.Cells && a.Top == b.Top && a.Position == b.Position && a.SavedPosition == b.SavedPosition &&
         a.Attribute == b.Attribute && a.PendingEscape.View() == b.PendingEscape.View() && a.Ended == b.Ended &&
         a.BrightBackgrounds == b.BrightBackgrounds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > 8192) return 0;
  // The first byte chooses the block size, as a file is read in blocks, and
  // whether control bytes are glyphs (character art).
  const std::size_t cut = data[0] % 64 + 1;
  const bool glyphs = data[0] >= 0x80;
  const std::uint8_t* bytes = data + 1;
  const std::size_t count = size - 1;

  InitVideo();
  for (int i = 0; i < VideoBytes; ++i) Video().Bytes[i] = Pattern(i);

  AnsiRenderer whole;
  whole.ControlGlyphs = glyphs;
  whole.Write(bytes, static_cast<std::uint16_t>(count));

  AnsiRenderer cutUp;
  cutUp.ControlGlyphs = glyphs;
  for (std::size_t at = 0; at < count; at += cut) {
    const std::size_t n = count - at < cut ? count - at : cut;
    cutUp.Write(bytes + at, static_cast<std::uint16_t>(n));
    if (cutUp.Position >= AnsiRenderer::BufferBytes || cutUp.Position % 2 != 0) std::abort();
  }
  if (!SameState(whole, cutUp)) std::abort();
  // The screen is always 25 rows of the canvas, and the canvas is bounded.
  if (cutUp.CanvasRows() - cutUp.Top != AnsiRenderer::Rows || cutUp.CanvasRows() > AnsiRenderer::MaxCanvasRows)
    std::abort();
  if (std::memcmp(Video().Bytes, cutUp.ScreenCells(), AnsiRenderer::BufferBytes) != 0) std::abort();
  for (int i = AnsiRenderer::BufferBytes; i < VideoBytes; ++i)
    if (Video().Bytes[i] != Pattern(i)) std::abort();
  return 0;
}
