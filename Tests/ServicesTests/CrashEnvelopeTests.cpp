#include <gtest/gtest.h>

#include "CrashEnvelope.h"
#include "JSON.h"

namespace vorn {
namespace {

TEST(CrashEnvelopeTests, DsnsAndTheirEnvelopeAddresses) {
    struct Case {
        std::string text;
        std::optional<std::string> key;
        std::string address;
    };
    const Case cases[] = {
        {"https://0123456789abcdef0123456789abcdef@o1.ingest.example.test/1234567890123456",
         "0123456789abcdef0123456789abcdef",
         "https://o1.ingest.example.test/api/1234567890123456/envelope/"},
        {"http://key@127.0.0.1:8080/42", "key", "http://127.0.0.1:8080/api/42/envelope/"},
        {"http://key:secret@127.0.0.1/prefix/path/42/", "key",
         "http://127.0.0.1/prefix/path/api/42/envelope/"},
        {"ftp://key@127.0.0.1/42", std::nullopt, ""},
        {"http://127.0.0.1/42", std::nullopt, ""},
        {"http://@127.0.0.1/42", std::nullopt, ""},
        {"http://key@127.0.0.1/", std::nullopt, ""},
        {"http://key@127.0.0.1", std::nullopt, ""},
        {"http://key@/42", std::nullopt, ""},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        const auto dsn = Dsn::parse(c.text);
        ASSERT_EQ(dsn.has_value(), c.key.has_value()) << c.text;
        if (dsn) {
            EXPECT_EQ(dsn->publicKey, *c.key) << c.text;
            EXPECT_EQ(dsn->envelopeURL, c.address) << c.text;
            EXPECT_EQ(dsn->authHeaderValue(), "Sentry sentry_version=7, sentry_key=" + *c.key
                                                  + ", sentry_client=vorn.crash/1.0");
        }
    }
}

TEST(CrashEnvelopeTests, OneEnvelopeHeaderOneItemHeaderOneEvent) {
    CrashRecord record;
    record.kind = "signal";
    record.type = "SIGSEGV";
    record.signal = 11;
    record.timestamp = 1778307200;
    record.release = "org.vorn.Vorn@1.4.2+57";
    record.environment = "production";
    record.frames = {0x1000, 0x2000, 0x3000};
    record.modules = {
        {"/home/someone/bin/vorn", 0x555500000000, 0x20000,
         "0123456789abcdef0123456789abcdef01234567"},
        {"/usr/lib/libshort.so.1", 0x7f0000000000, 0x1000, "abcd"},
        {"linux-vdso.so.1", 0x7fff00000000, 0x2000, ""},
    };
    const auto dsn = *Dsn::parse("https://abc@127.0.0.1/5");
    const auto id = *Uuid::parse("0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9");
    const std::string envelope = crashEnvelope(record, dsn, id, Date::fromUnix(1778307260));

    ASSERT_TRUE(envelope.ends_with("\n"));
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < envelope.size();) {
        const auto end = envelope.find('\n', start);
        lines.push_back(envelope.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), 3u);
    const auto header = json::parse(lines[0]);
    const auto itemHeader = json::parse(lines[1]);
    const auto event = json::parse(lines[2]);
    ASSERT_TRUE(header && itemHeader && event);
    EXPECT_EQ(header->at("event_id"), "0a1b2c3d4e5f40618293a4b5c6d7e8f9");
    EXPECT_EQ(header->at("dsn"), "https://abc@127.0.0.1/5");
    EXPECT_EQ(header->at("sent_at"), "2026-05-09T06:14:20Z");
    EXPECT_EQ(itemHeader->at("type"), "event");
    EXPECT_EQ(itemHeader->at("length"), lines[2].size());

    EXPECT_EQ(event->at("event_id"), header->at("event_id"));
    EXPECT_EQ(event->at("level"), "fatal");
    EXPECT_EQ(event->at("platform"), "native");
    EXPECT_EQ(event->at("release"), "org.vorn.Vorn@1.4.2+57");
    EXPECT_EQ(event->at("environment"), "production");
    EXPECT_EQ(event->at("timestamp"), 1778307200);
    const auto& exception = event->at("exception").at("values").at(0);
    EXPECT_EQ(exception.at("type"), "SIGSEGV");
    EXPECT_EQ(exception.at("mechanism").at("handled"), false);
    EXPECT_EQ(exception.at("mechanism").at("meta").at("signal").at("number"), 11);
    const auto& frames = exception.at("stacktrace").at("frames");
    ASSERT_EQ(frames.size(), 3u);
    // The outermost call first.
    EXPECT_EQ(frames.at(0).at("instruction_addr"), "0x3000");
    EXPECT_EQ(frames.at(2).at("instruction_addr"), "0x1000");
    EXPECT_EQ(exception.at("stacktrace").at("instruction_addr_adjustment"), "all_but_first");

    // The modules as debug images, by file name only: a path would name the user's folders.
    const auto& images = event->at("debug_meta").at("images");
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images.at(0), json::parse(R"({"type":"elf","code_file":"vorn",
        "image_addr":"0x555500000000","image_size":131072,
        "code_id":"0123456789abcdef0123456789abcdef01234567",
        "debug_id":"67452301-ab89-efcd-0123-456789abcdef"})"));
    EXPECT_EQ(images.at(1).at("debug_id"), "0000cdab-0000-0000-0000-000000000000");
    EXPECT_FALSE(images.at(2).contains("debug_id"));
    EXPECT_FALSE(images.at(2).contains("code_id"));
    EXPECT_EQ(envelope.find("/home/someone"), std::string::npos);
}

TEST(CrashEnvelopeTests, RecordsReadLeniently) {
    const auto full = CrashRecord::parse(
        R"({"kind":"exception","type":"std::bad_alloc","timestamp":5,"frames":["0xff","bad","0x"]})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->type, "std::bad_alloc");
    EXPECT_EQ(full->signal, 0);
    EXPECT_EQ(full->frames, std::vector<std::uint64_t>{0xff});
    const auto withModules = CrashRecord::parse(
        R"({"kind":"signal","type":"SIGSEGV","timestamp":5,"modules":[
            {"path":"/bin/a","address":"0x1000","size":4096,"buildId":"ab"},
            {"path":"/bin/no-size","address":"0x1000"},
            {"path":"","address":"0x1000","size":1},
            {"path":"/bin/b","address":"0x2000","size":8},
            7]})");
    ASSERT_TRUE(withModules);
    EXPECT_EQ(withModules->modules, (std::vector<LoadedModule>{{"/bin/a", 0x1000, 4096, "ab"},
                                                               {"/bin/b", 0x2000, 8, ""}}));
    EXPECT_FALSE(CrashRecord::parse(R"({"kind":"other","type":"x","timestamp":5})"));
    EXPECT_FALSE(CrashRecord::parse(R"({"kind":"signal","timestamp":5})"));
    EXPECT_FALSE(CrashRecord::parse(R"({"kind":"signal","type":"x"})"));
    EXPECT_FALSE(CrashRecord::parse("[]"));
    EXPECT_FALSE(CrashRecord::parse("{\"kind\":"));
}

}  // namespace
}  // namespace vorn
