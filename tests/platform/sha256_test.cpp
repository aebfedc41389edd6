// SHA-256 against the digests of FIPS 180-4's examples and of sha256sum, across the lengths where
// the padding takes one block or two, whole and added in pieces, and a digest read part of the
// way, which leaves it open for more.

#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

namespace vellmora::platform {
namespace {

TEST(Sha256, GivesTheKnownDigests) {
    std::string all_bytes;
    for (int i = 0; i < 256; ++i)
        all_bytes += static_cast<char>(i);
    const struct Case {
        std::string bytes;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
        {all_bytes, "40aff2e9d2d8922e47afd4648e6967497158785fbd1da870e7110266bf944880"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    ASSERT_EQ(DigestProblem(), "");
    for (const Case& c : cases) {
        EXPECT_EQ(Sha256Hex(c.bytes), c.digest) << c.bytes.size() << " bytes";
        // Added in pieces that end inside a block, on its end and past it, as a copy hands them.
        for (const std::size_t piece : std::initializer_list<std::size_t>{1, 63, 64, 65, 16384}) {
            Sha256 digest;
            for (std::size_t at = 0; at < c.bytes.size(); at += piece)
                digest.Add(std::string_view(c.bytes).substr(at, piece));
            EXPECT_EQ(digest.Hex(), c.digest) << c.bytes.size() << " bytes by " << piece;
            EXPECT_EQ(digest.Size(), c.bytes.size());
        }
    }
}

TEST(Sha256, ADigestReadOnTheWayLeavesItOpenAndCopiesGoTheirOwnWay) {
    Sha256 digest;
    digest.Add("ab");
    EXPECT_EQ(digest.Hex(), "fb8e20fc2e4c3f248c60c39bd652f3c1347298bb977b8b4d5903b85055620603");
    Sha256 copy = digest;
    digest.Add("c");
    EXPECT_EQ(digest.Hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(copy.Hex(), "fb8e20fc2e4c3f248c60c39bd652f3c1347298bb977b8b4d5903b85055620603");
    Sha256 moved = std::move(copy);
    moved.Add("c");
    EXPECT_EQ(moved.Hex(), digest.Hex());
    EXPECT_EQ(moved.Size(), 3u);
}

}  // namespace
}  // namespace vellmora::platform
