// LZW stage: codes of every width, table resets, approximate coding and
// a decoder that stops at bad codes.
#include "gif/lzw.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "gif/gif_blocks.h"
#include "tests/gif/gif_test_support.h"

namespace framelark {
namespace {

std::vector<std::uint8_t> RoundTrip(const std::vector<std::uint8_t>& indices, int min_code_size) {
  std::vector<std::uint8_t> codes;
  LzwEncoder encoder;
  encoder.Encode(indices.data(), indices.size(), min_code_size, codes);
  std::vector<std::uint8_t> back(indices.size() + 16, 0xEE);
  back.resize(LzwDecode(codes.data(), codes.size(), min_code_size, back.data(), back.size()));
  return back;
}

TEST(GifLzwTest, RoundTripsAcrossCodeWidthsAndTableResets) {
  std::mt19937 rng(11);
  const auto random = [&](std::size_t n, int bits) {
    std::vector<std::uint8_t> v(n);
    for (auto& x : v) x = static_cast<std::uint8_t>(rng() & ((1u << bits) - 1));
    return v;
  };
  const struct {
    const char* name;
    std::vector<std::uint8_t> indices;
    int min_code_size;
  } cases[] = {
      {"single", {3}, 2},
      {"two", {1, 1}, 2},
      {"long run fills the table", std::vector<std::uint8_t>(3000000, 1), 2},
      {"random 2-bit", random(70000, 2), 2},
      {"random 8-bit forces many clears", random(200000, 8), 8},
      {"random 5-bit", random(9000, 5), 5},
      {"short runs",
       [] {
         std::vector<std::uint8_t> v;
         for (int i = 0; i < 50000; ++i) v.push_back(static_cast<std::uint8_t>((i / 3) % 7));
         return v;
       }(),
       3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoundTrip(c.indices, c.min_code_size), c.indices) << c.name;
  }
}

TEST(GifLzwTest, EncoderIsReusableAndChunkedInputGivesTheSameCodes) {
  std::vector<std::uint8_t> data(10000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>((i * 7) % 13);
  LzwEncoder encoder;
  std::vector<std::uint8_t> whole, again, chunked;
  encoder.Encode(data.data(), data.size(), 4, whole);
  encoder.Encode(data.data(), data.size(), 4, again);
  encoder.Begin(4, chunked);
  for (std::size_t i = 0; i < data.size(); i += 333) {
    encoder.Add(data.data() + i, std::min<std::size_t>(333, data.size() - i));
  }
  encoder.Finish();
  EXPECT_EQ(whole, again);
  EXPECT_EQ(whole, chunked);
  EXPECT_LT(whole.size(), data.size() / 4);
}

// Lets every pixel take the index one above its own, when there is one.
class NextIndexAllowed : public LzwAlternatives {
 public:
  explicit NextIndexAllowed(const std::vector<std::uint8_t>& original) : original_(original) {}
  int Get(std::size_t i, std::uint8_t* out) override {
    if (original_[i] >= 7) return 0;
    out[0] = static_cast<std::uint8_t>(original_[i] + 1);
    return 1;
  }

 private:
  const std::vector<std::uint8_t>& original_;
};

TEST(GifLzwTest, ApproximateCodingDecodesToTheIndicesItWroteBack) {
  std::mt19937 rng(21);
  std::vector<std::uint8_t> original(20000);
  // Noisy runs: each pixel is its run's value or one below.
  for (std::size_t i = 0; i < original.size(); ++i) {
    const int base = static_cast<int>((i / 40) % 7) + 1;
    original[i] = static_cast<std::uint8_t>(base - static_cast<int>(rng() % 2));
  }
  std::vector<std::uint8_t> exact_codes, lossy_codes;
  LzwEncoder encoder;
  encoder.Encode(original.data(), original.size(), 3, exact_codes);
  std::vector<std::uint8_t> coded = original;
  NextIndexAllowed alternatives(original);
  encoder.Begin(3, lossy_codes);
  encoder.AddApproximate(coded.data(), coded.size(), alternatives);
  encoder.Finish();
  std::vector<std::uint8_t> decoded(coded.size());
  ASSERT_EQ(LzwDecode(lossy_codes.data(), lossy_codes.size(), 3, decoded.data(), decoded.size()),
            coded.size());
  EXPECT_EQ(decoded, coded);
  std::size_t moved = 0;
  for (std::size_t i = 0; i < coded.size(); ++i) {
    ASSERT_TRUE(coded[i] == original[i] || coded[i] == original[i] + 1) << i;
    moved += coded[i] != original[i];
  }
  EXPECT_GT(moved, 0u);
  EXPECT_LT(lossy_codes.size(), exact_codes.size() * 3 / 4);
}

// Codes `original` with the searching lossy coder, checks that the stream
// decodes to the indices written back and that each of them is the pixel's
// own or one `alternatives` offered; returns the stream.
std::vector<std::uint8_t> SearchAndCheck(LzwEncoder& encoder,
                                         const std::vector<std::uint8_t>& original,
                                         int min_code_size, std::size_t piece,
                                         std::vector<std::uint8_t>& coded) {
  std::vector<std::uint8_t> codes;
  coded = original;
  NextIndexAllowed alternatives(original);
  encoder.Begin(min_code_size, codes);
  for (std::size_t i = 0; i < coded.size(); i += piece) {
    encoder.AddSearching(coded.data() + i, std::min(piece, coded.size() - i), alternatives);
  }
  encoder.Finish();
  std::vector<std::uint8_t> decoded(coded.size());
  EXPECT_EQ(LzwDecode(codes.data(), codes.size(), min_code_size, decoded.data(), decoded.size()),
            coded.size());
  EXPECT_EQ(decoded, coded);
  for (std::size_t i = 0; i < coded.size(); ++i) {
    EXPECT_TRUE(coded[i] == original[i] || coded[i] == original[i] + 1) << i;
    if (::testing::Test::HasFailure()) break;
  }
  return codes;
}

TEST(GifLzwTest, SearchingCoderFindsLongerStringsThanTheGreedyOne) {
  struct Case {
    const char* name;
    int min_code_size;
    std::size_t size;
    int levels;  // run values 1..levels - 1 (below 8 so that + 1 stays in 3 bits)
    std::size_t piece;
  };
  // Long inputs fill the table and clear it; pieces end strings mid-way.
  const Case cases[] = {
      {"short runs", 3, 20000, 7, 20000},
      {"table clears", 3, 300000, 7, 300000},
      {"in pieces", 3, 50000, 7, 777},
      {"8-bit codes, few runs", 8, 60000, 7, 60000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(5);
    std::vector<std::uint8_t> original(c.size);
    for (std::size_t i = 0; i < original.size(); ++i) {
      const int base = static_cast<int>((i / 40 + rng() % 3 / 2) % (c.levels - 1)) + 1;
      original[i] = static_cast<std::uint8_t>(base - static_cast<int>(rng() % 2));
    }
    std::vector<std::uint8_t> greedy_codes;
    std::vector<std::uint8_t> greedy = original;
    NextIndexAllowed alternatives(original);
    LzwEncoder encoder;
    encoder.Begin(c.min_code_size, greedy_codes);
    encoder.AddApproximate(greedy.data(), greedy.size(), alternatives);
    encoder.Finish();
    std::vector<std::uint8_t> coded;
    const std::vector<std::uint8_t> codes =
        SearchAndCheck(encoder, original, c.min_code_size, c.piece, coded);
    EXPECT_LT(codes.size(), greedy_codes.size() * 9 / 10);
  }
}

TEST(GifLzwTest, SearchingCoderForgetsTheLastImagesPixels) {
  // The same encoder on a second image must code it as a fresh one does,
  // whatever the first image offered at the same positions.
  std::mt19937 rng(8);
  std::vector<std::uint8_t> first(3000), second(30000);
  for (auto& v : first) v = static_cast<std::uint8_t>(rng() % 7);
  for (std::size_t i = 0; i < second.size(); ++i) {
    second[i] = static_cast<std::uint8_t>((i / 25) % 6 + rng() % 2);
  }
  LzwEncoder used, fresh;
  std::vector<std::uint8_t> coded, fresh_coded;
  SearchAndCheck(used, first, 3, first.size(), coded);
  const std::vector<std::uint8_t> again = SearchAndCheck(used, second, 3, 1000, coded);
  const std::vector<std::uint8_t> alone = SearchAndCheck(fresh, second, 3, 1000, fresh_coded);
  EXPECT_EQ(again, alone);
  EXPECT_EQ(coded, fresh_coded);
}

TEST(GifLzwTest, DecoderStopsAtBadCodes) {
  // Clear (4), then code 7 which no table holds yet.
  const std::uint8_t bad[] = {0x3C, 0x00};
  std::uint8_t out[8];
  EXPECT_EQ(LzwDecode(bad, sizeof bad, 2, out, sizeof out), 0u);
  EXPECT_EQ(LzwDecode(nullptr, 0, 2, out, sizeof out), 0u);
  EXPECT_EQ(LzwDecode(bad, sizeof bad, 12, out, sizeof out), 0u);
}

}  // namespace
}  // namespace framelark

namespace framelark {
namespace {

// A quantised frame's codes are cut into sub-blocks where the coder left
// them, behind the frame's head: the bytes must be those of the image data
// made from a copy, at every size around a block's end.
TEST(GifLzwTest, ImageDataMadeInPlaceIsTheImageDataOfACopy) {
  for (const std::size_t size : {0, 1, 254, 255, 256, 509, 510, 511, 765, 1000}) {
    std::vector<std::uint8_t> codes(size);
    for (std::size_t i = 0; i < size; ++i) codes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const std::vector<std::uint8_t> head = {0x2C, 1, 2, 3};
    std::vector<std::uint8_t> copied = head;
    PutImageData(copied, 5, codes);
    std::vector<std::uint8_t> in_place = head;
    in_place.push_back(5);
    const std::size_t at = in_place.size();
    in_place.insert(in_place.end(), codes.begin(), codes.end());
    MakeImageDataInPlace(in_place, at);
    EXPECT_EQ(in_place, copied) << size << " bytes of codes";
  }
}

}  // namespace
}  // namespace framelark
