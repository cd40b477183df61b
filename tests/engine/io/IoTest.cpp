/*
 * Checks the io helpers against fixed digests and by round trips: MD5, gzip, ZIP reading, local
 * downloads, SHA-256 and Ed25519 signatures. Tests that need files build them in a temporary
 * folder that goes away with the test. The download tests share a fixture and use the path and URL
 * conversions to reach real files. The signature tests make new keys on each run, so they compare
 * outcomes and fixed text, not signature bytes.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Player.h"
#include "engine/core/Scene.h"
#include "engine/io/Download.h"
#include "engine/io/FileUrl.h"
#include "engine/io/Gzip.h"
#include "engine/io/Md5.h"
#include "engine/io/Signature.h"
#include "engine/io/ZipReader.h"
#include "tests/engine/io/TestServers.h"

using namespace engine;
using testsupport::TempDir;
namespace fs = std::filesystem;

TEST(Md5Test, KnownDigestsAndFile) {
    struct Case {
        std::string text, md5;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
    };
    TempDir dir;
    // One file is rewritten for each case, so the in-memory and file digests are checked on the
    // same bytes. A failed read becomes "" through value_or, which equals no digest and so fails
    // the comparison.
    for (const Case& c : cases) {
        EXPECT_EQ(io::Md5Hex(c.text), c.md5);
        testsupport::WriteFile(dir.path / "f", c.text);
        EXPECT_EQ(io::Md5File((dir.path / "f").string()).value_or(""), c.md5);
    }
    // A missing file gives no value, which keeps it apart from an empty file, whose digest is the
    // first case above.
    EXPECT_FALSE(io::Md5File(dir.str() + "/missing"));
    EXPECT_TRUE(io::Md5Equal("ABCdef", "abcDEF"));
    EXPECT_FALSE(io::Md5Equal("abc", "abd"));
    EXPECT_FALSE(io::Md5Equal("abc", "abcd"));
}

TEST(GzipTest, RoundTripAndDamagedStreams) {
    std::string big(100000, 'a');
    // Every seventh byte becomes the low byte of its index (7 gives 7, 259 gives 3), zero
    // included, while the runs of 'a' between them still compress well.
    for (size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>(i & 0xFF);
    for (const std::string& text : {std::string(), std::string("hello"), big}) {
        std::vector<uint8_t> in(text.begin(), text.end());
        auto z = io::GzipCompress(in);
        // A gzip stream has at least a 10-byte header and an 8-byte trailer, even for empty input.
        // The assertion also guards the two index reads below.
        ASSERT_GE(z.size(), 18u);
        EXPECT_EQ(z[0], 0x1f);
        EXPECT_EQ(z[1], 0x8b);
        EXPECT_EQ(io::GzipDecompress(z.data(), z.size(), 4096), in);
        EXPECT_EQ(io::GzipDecompress(z.data(), z.size(), 7), in);  // chunking must not matter
    }
    auto z = io::GzipCompress(std::vector<uint8_t>(big.begin(), big.end()));
    // The first half keeps a valid header but loses the trailer, so the damage shows only once
    // decompression runs out of input.
    std::vector<uint8_t> cut(z.begin(), z.begin() + z.size() / 2);
    EXPECT_THROW(io::GzipDecompress(cut), io::GzipError);
    std::vector<uint8_t> garbage = {1, 2, 3, 4, 5};
    EXPECT_THROW(io::GzipDecompress(garbage), io::GzipError);
}

TEST(ZipReaderTest, EntriesInStoredOrderWithData) {
    TempDir dir;
    std::string big(300000, 'z');
    testsupport::MakeZip(dir.path / "a.zip", {{"Android/", ""},
                                              {"Android/b.txt", "bee"},
                                              {"Android/sub/c.bin", big},
                                              {"Android/empty", ""}});
    io::ZipReader zip;
    ASSERT_TRUE(zip.Open((dir.path / "a.zip").string()));
    // The folder entry counts too: one folder, two files with data and one empty file.
    EXPECT_EQ(zip.EntryCount(), 4);
    EXPECT_EQ(io::ZipEntryCount((dir.path / "a.zip").string()), 4);
    std::vector<std::string> names;
    std::vector<std::string> data;
    io::ZipReader::Entry e;
    while (zip.Next(e)) {
        names.push_back(e.name);
        std::string got;
        char buf[1000];
        // Reads the current entry until Read returns 0 or less; the 300000-byte entry needs at
        // least 300 calls. A negative result also ends the loop, so the error and data checks
        // below have to catch a failed read.
        for (int64_t n; (n = zip.Read(buf, sizeof buf)) > 0;) got.append(buf, buf + n);
        data.push_back(got);
    }
    EXPECT_TRUE(zip.error().empty());
    EXPECT_EQ(names, (std::vector<std::string>{"Android/", "Android/b.txt", "Android/sub/c.bin",
                                               "Android/empty"}));
    EXPECT_EQ(data, (std::vector<std::string>{"", "bee", big, ""}));
    std::vector<uint8_t> one;
    // Lookup by name works even after Next has walked to the end of the archive.
    EXPECT_TRUE(zip.ReadEntry("Android/b.txt", one));
    EXPECT_EQ(std::string(one.begin(), one.end()), "bee");
    EXPECT_FALSE(zip.ReadEntry("nope", one));

    testsupport::WriteFile(dir.path / "bad.zip", "PK not really");
    io::ZipReader bad;
    std::string error;
    EXPECT_FALSE(bad.Open((dir.path / "bad.zip").string(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(io::ZipEntryCount((dir.path / "missing.zip").string()), -1);
}

class LocalDownloadTest : public ::testing::Test {
protected:
    Scene scene;
    FixedClock clock;
    // The player is given the scene and the clock, so it is declared after them: members are built
    // in this order and destroyed in reverse.
    Player player{scene, &clock};
    TempDir dir;
};

// Paths become URLs by percent-encoding and URLs become paths by decoding, so a folder name
// with "?", "#", "%" or a space reads back as itself and a query is never part of a name.
TEST_F(LocalDownloadTest, FileUrlsRoundTripEveryPath) {
    struct Case {
        std::string path, url;
    } cases[] = {
        {"/data/app/Android/Android", "file:////data/app/Android/Android"},
        {"/data/a?b/x", "file:////data/a%3Fb/x"},
        {"/d/100% #1/x y", "file:////d/100%25%20%231/x%20y"},
        {"/d/%41/\xc3\xbc", "file:////d/%2541/%C3%BC"},
        {"rel/a+b=c&d", "file:///rel/a%2Bb%3Dc%26d"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(io::FileUrl(c.path), c.url);
        std::string back = io::LocalPathOfFileUrl(c.url);
        EXPECT_EQ(back, c.path[0] == '/' ? c.path : "/" + c.path) << c.url;
        // The query has to be cut before decoding: "/data/a%3Fb/x?v=10023" gives "/data/a?b/x",
        // while decoding first would end the name at "/data/a".
        EXPECT_EQ(io::LocalPathOfFileUrl(c.url + "?v=10023"), back) << c.url;
    }
    // Escapes cut short or not hexadecimal are taken as written.
    EXPECT_EQ(io::LocalPathOfFileUrl("file:///a%4"), "/a%4");
    EXPECT_EQ(io::LocalPathOfFileUrl("file:///a%zz%"), "/a%zz%");

    fs::path odd = dir.path / "per?sist #%41";
    testsupport::WriteFile(odd / "version.txt", "10023");
    // The file is found only if the query is dropped and the escapes are decoded exactly once; a
    // second pass would turn "%41" in the folder name into "A".
    auto dl = Download::Get(io::FileUrl((odd / "version.txt").string()) + "?v=1");
    EXPECT_EQ(dl->error(), "");
    EXPECT_EQ(dl->text(), "10023");
}

TEST_F(LocalDownloadTest, FileAndPackageUrls) {
    testsupport::WriteFile(dir.path / "agent.txt", "QX|http://x");
    testsupport::MakeZip(dir.path / "app.apk", {{"assets/agent.txt", "morvel"}});
    std::string d = dir.str();  // absolute, so "file:///" + d has four slashes
    struct Case {
        std::string url, text;
        bool ok;
    } cases[] = {
        {"file://" + d + "/agent.txt", "QX|http://x", true},
        {"file:///" + d + "/agent.txt", "QX|http://x", true},
        {"file://" + d + "/agent.txt?v=123", "QX|http://x", true},
        {"file://" + d + "/missing.txt", "", false},
        {"jar:file://" + d + "/app.apk!/assets/agent.txt", "morvel", true},
        {"jar:file://" + d + "/app.apk!/assets//agent.txt", "morvel", true},
        {"jar:file://" + d + "/app.apk!/assets/none.txt", "", false},
        {"jar:file://" + d + "/missing.apk!/assets/agent.txt", "", false},
        {"ftp://example/x", "", false},
    };
    for (const Case& c : cases) {
        auto dl = Download::Get(c.url);
        // Local URLs, failures included, are finished when Get returns; nothing here waits or runs
        // a loop.
        ASSERT_TRUE(dl->isDone()) << c.url;
        EXPECT_EQ(dl->error().empty(), c.ok) << c.url << ": " << dl->error();
        // An unsupported scheme such as ftp is reported the same way as a missing file or archive
        // entry.
        EXPECT_EQ(dl->result(), c.ok ? DownloadResult::Success : DownloadResult::LocalFileError)
            << c.url;
        EXPECT_FALSE(dl->retryable()) << c.url;
        EXPECT_EQ(dl->text(), c.text) << c.url;
        EXPECT_FLOAT_EQ(dl->progress(), 1.0f);
        // Release drops the bytes, so the text is compared before it.
        dl->Release();
        EXPECT_TRUE(dl->bytes().empty());
    }
}

// The statement's digest must be what any other tool computes.
TEST(SignatureTest, Sha256KnownDigests) {
    EXPECT_EQ(io::Sha256Hex(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(io::Sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(SignatureTest, ReleaseStatementRoundTripAndRefusals) {
    io::KeyPair keys;
    ASSERT_TRUE(io::Ed25519Generate(keys));
    std::string text, error;
    ASSERT_TRUE(io::WriteReleaseStatement(keys.privatePem, {"Android", "10002", "ab12"}, text));
    // rfind with position 0 matches only at the start, making this a prefix test. It stops before
    // the signature, which differs with each new key.
    EXPECT_EQ(text.rfind("release 1\nos Android\nversion 10002\nlist-sha256 ab12\nsignature ", 0),
              0u)
        << text;
    io::ReleaseStatement r;
    ASSERT_TRUE(io::ReadReleaseStatement(keys.publicPem, text, r, &error)) << error;
    EXPECT_EQ(r.os, "Android");
    EXPECT_EQ(r.version, "10002");
    EXPECT_EQ(r.listSha256, "ab12");
    // A value with a line end would let one field pose as another.
    EXPECT_FALSE(io::WriteReleaseStatement(keys.privatePem, {"Android", "1\nos x", "ab"}, text));
    std::string good;
    ASSERT_TRUE(io::WriteReleaseStatement(keys.privatePem, {"Android", "10002", "ab12"}, good));
    // Replaces the first occurrence only. `from` must be present, since replace throws when find
    // returns npos.
    auto edited = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    // Only the changed version leaves a well-formed statement, so it alone fails on the signature.
    // The others fail on their form: lines have a fixed order, and a carriage return at the end of
    // the "os" line makes that line unacceptable.
    struct Case {
        const char* label;
        std::string text;
        const char* reason;
    } cases[] = {
        {"version changed", edited("10002", "10009"), "does not match the release statement"},
        {"lines swapped", edited("os Android\nversion 10002", "version 10002\nos Android"),
         "no \"os\" line"},
        {"no signature", good.substr(0, good.find("signature")), "not signed"},
        {"another format", "version 10002\n", "not a release statement"},
        {"CR LF line ends", edited("\nversion", "\r\nversion"), "no \"os\" line"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(io::ReadReleaseStatement(keys.publicPem, c.text, r, &error)) << c.label;
        // Checking the reason as well shows that a statement was refused for the intended cause
        // and not for some other one.
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.label << ": " << error;
    }
}

TEST(SignatureTest, SignVerifyAndRefusals) {
    io::KeyPair keys, other;
    ASSERT_TRUE(io::Ed25519Generate(keys));
    ASSERT_TRUE(io::Ed25519Generate(other));
    std::string pub;
    ASSERT_TRUE(io::Ed25519PublicOf(keys.privatePem, pub));
    EXPECT_EQ(pub, keys.publicPem);
    std::string sig;
    ASSERT_TRUE(io::Ed25519Sign(keys.privatePem, "a\t1\tm\r\n", sig));
    // An Ed25519 signature is 64 bytes, which base64 writes as 22 groups of 4 characters.
    EXPECT_EQ(sig.size(), 89u);  // 88 base64 characters and a line end
    // The bad signatures fail in different ways: 40 characters are valid base64 but decode to only
    // 30 bytes, while 88 asterisks have the right length and the wrong alphabet. A private key is
    // refused as the public one, although the public key can be derived from it.
    struct Case {
        const char* label;
        std::string key, message, signature;
        bool ok;
    } cases[] = {
        {"valid", keys.publicPem, "a\t1\tm\r\n", sig, true},
        {"valid, blanks around the text", keys.publicPem, "a\t1\tm\r\n", "  " + sig + "\r\n", true},
        {"message changed", keys.publicPem, "a\t1\tn\r\n", sig, false},
        {"another key", other.publicPem, "a\t1\tm\r\n", sig, false},
        {"truncated", keys.publicPem, "a\t1\tm\r\n", sig.substr(0, 40), false},
        {"not base64", keys.publicPem, "a\t1\tm\r\n", std::string(88, '*'), false},
        {"empty", keys.publicPem, "a\t1\tm\r\n", "", false},
        {"key is not a key", "-----BEGIN PUBLIC KEY-----\nxx\n-----END PUBLIC KEY-----\n",
         "a\t1\tm\r\n", sig, false},
        {"private key given as the public one", keys.privatePem, "a\t1\tm\r\n", sig, false},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that each case starts with an empty error; the check below
        // expects text exactly when verification fails.
        std::string error;
        EXPECT_EQ(io::Ed25519Verify(c.key, c.message, c.signature, &error), c.ok) << c.label;
        EXPECT_EQ(error.empty(), c.ok) << c.label << ": " << error;
    }
}
