/*
 * Takes the embedded application icon apart byte by byte and checks it against the icon file and
 * the classic icon format. EmbeddedIcon copies the data into a byte vector, Le reads its
 * little-endian fields, and the parameterised test follows one directory entry to its bitmap
 * header, palette, colour rows and mask. The offsets build on one another, so the ASSERT checks on
 * them come before the pixel loop.
 */
#include "res/app_icon.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes EmbeddedIcon() {
  Bytes bytes;
  for (std::byte b : qv::res::AppIconData()) {
    bytes.push_back(std::to_integer<std::uint8_t>(b));
  }
  return bytes;
}

// Reads up to four bytes starting with the highest, so 28 00 00 00 gives 40. at() throws past the
// end, which fails the test on a short icon.
std::uint32_t Le(const Bytes& bytes, std::size_t offset, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = width; i-- > 0;) {
    value = value << 8 | bytes.at(offset + i);
  }
  return value;
}

// The classic 16-colour palette, 0xRRGGBB: each entry read as a little-endian word of the bytes
// blue, green, red, 0 that the bitmap stores.
constexpr std::array<std::uint32_t, 16> kClassicPalette = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;
constexpr std::size_t kHeaderSize = 40;

TEST(AppIcon, EmbeddedBytesAreTheIconFile) {
  const Bytes file = ReadFile(QV_APP_ICO_FILE);
  // A file that can't be opened reads as empty and could match empty embedded data.
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(EmbeddedIcon(), file);
}

TEST(AppIcon, IsAnIconDirectoryOfTwoImages) {
  const Bytes icon = EmbeddedIcon();
  EXPECT_EQ(Le(icon, 0, 2), 0u);  // reserved
  EXPECT_EQ(Le(icon, 2, 2), 1u);  // icon, not cursor
  EXPECT_EQ(Le(icon, 4, 2), 2u);
}

struct ImageCase {
  const char* name;
  std::size_t index;
  std::uint32_t size;
};

class AppIconImage : public testing::TestWithParam<ImageCase> {};

TEST_P(AppIconImage, IsA16ColourBitmapWithMask) {
  const ImageCase& c = GetParam();
  const Bytes icon = EmbeddedIcon();
  const std::size_t entry = kDirectorySize + c.index * kEntrySize;
  EXPECT_EQ(icon.at(entry + 0), c.size);  // width
  EXPECT_EQ(icon.at(entry + 1), c.size);  // height
  EXPECT_EQ(icon.at(entry + 2), 16u);     // colours
  EXPECT_EQ(Le(icon, entry + 6, 2), 4u);  // bits per pixel
  const std::uint32_t length = Le(icon, entry + 8, 4);
  const std::uint32_t offset = Le(icon, entry + 12, 4);
  // Image data can't start before byte 38: 6 for the directory and two entries of 16.
  ASSERT_GE(offset, kDirectorySize + 2 * kEntrySize);
  // Widened before the addition, so that a 64-bit size_t keeps the sum from wrapping at 32 bits.
  ASSERT_LE(std::size_t{offset} + length, icon.size());

  EXPECT_EQ(Le(icon, offset + 0, 4), kHeaderSize);
  EXPECT_EQ(Le(icon, offset + 4, 4), c.size);
  EXPECT_EQ(Le(icon, offset + 8, 4), 2 * c.size);  // colour bitmap and mask together
  EXPECT_EQ(Le(icon, offset + 12, 2), 1u);         // planes
  EXPECT_EQ(Le(icon, offset + 14, 2), 4u);         // bits per pixel
  EXPECT_EQ(Le(icon, offset + 16, 4), 0u);         // uncompressed
  for (std::size_t i = 0; i < kClassicPalette.size(); ++i) {
    EXPECT_EQ(Le(icon, offset + kHeaderSize + 4 * i, 4), kClassicPalette[i]) << "colour " << i;
  }

  // Rows are padded to four bytes: 4 bits per pixel in the colour bitmap, 1 bit in the mask.
  const std::size_t colourRow = (c.size * 4 + 31) / 32 * 4;
  const std::size_t maskRow = (c.size + 31) / 32 * 4;
  const std::size_t colour = offset + kHeaderSize + 4 * kClassicPalette.size();
  const std::size_t mask = colour + colourRow * c.size;
  // Header, palette, colour rows and mask fill the image exactly: 40 + 64 + 512 + 128 = 744 bytes
  // for size 32, and 40 + 64 + 128 + 64 = 296 for size 16.
  ASSERT_EQ(mask + maskRow * c.size, std::size_t{offset} + length);

  // Transparent pixels (mask bit set) must have colour 0 so that they leave the background alone.
  std::size_t transparent = 0;
  for (std::size_t y = 0; y < c.size; ++y) {
    for (std::size_t x = 0; x < c.size; ++x) {
      // The leftmost pixel is the highest bit: x = 5 is bit 2 of the row's first byte.
      const bool masked = (icon.at(mask + y * maskRow + x / 8) >> (7 - x % 8)) & 1;
      const std::uint8_t pair = icon.at(colour + y * colourRow + x / 2);
      // Two pixels share a byte, the left one in the high half.
      const std::uint8_t index = x % 2 == 0 ? pair >> 4 : pair & 0x0F;
      if (masked) {
        ++transparent;
        EXPECT_EQ(index, 0) << "pixel " << x << "," << y;
      }
    }
  }
  // The mask must neither be empty nor cover the whole image.
  EXPECT_GT(transparent, 0u);
  EXPECT_LT(transparent, std::size_t{c.size} * c.size);
}

INSTANTIATE_TEST_SUITE_P(Images, AppIconImage,
                         testing::Values(ImageCase{"Large", 0, 32}, ImageCase{"Small", 1, 16}),
                         [](const testing::TestParamInfo<ImageCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
