// The records between the engine and the dialog over a real socket pair: each
// arrives byte for byte, and a stream cut anywhere inside a record is told
// apart from one that ended between records.
#include "engine/Record.h"

#include "engine/RecordReader.h"
#include "engine/Request.h"
#include "platform/StreamIo.h"
#include "platform/linux/UniqueFd.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <thread>

namespace {

using engine::Record;
using engine::RecordReader;
using engine::RecordType;
using Status = RecordReader::Status;

struct Channel {
    Channel() {
        int ends[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
        writer.Reset(ends[0]);
        reader.Reset(ends[1]);
    }
    // Writes `bytes` from another thread, so that more than the socket holds
    // can go through, then closes the writing end.
    void Send(std::string bytes) {
        sender = std::thread([this, bytes = std::move(bytes)] {
            EXPECT_TRUE(platform::WriteAll(writer.Get(), bytes));
            writer.Reset();
        });
    }
    ~Channel() {
        if (sender.joinable()) {
            sender.join();
        }
    }
    platform::UniqueFd writer;
    platform::UniqueFd reader;
    std::thread sender;
};

TEST(RecordTest, LinesArriveByteForByteInOrder) {
    const std::vector<std::string> lines = {"a\nb",     "c\rd\r\n", std::string("e\0f\0", 4),
                                            "",         "\xff\xfe", std::string(1'000'000, 'x'),
                                            "last line"};
    std::string stream;
    for (const auto& line : lines) {
        stream += engine::EncodeRecord(RecordType::Line, line);
    }
    stream += engine::EncodeRecord(RecordType::Repaint);
    stream += engine::EncodeRecord(RecordType::Result, std::string(1, '\0'));
    Channel channel;
    channel.Send(stream);

    RecordReader reader(channel.reader.Get());
    Record record;
    for (const auto& line : lines) {
        ASSERT_EQ(reader.Next(record), Status::Read);
        EXPECT_EQ(record.type, RecordType::Line);
        EXPECT_EQ(record.payload, line);
    }
    ASSERT_EQ(reader.Next(record), Status::Read);
    EXPECT_EQ(record.type, RecordType::Repaint);
    ASSERT_EQ(reader.Next(record), Status::Read);
    EXPECT_EQ(record.type, RecordType::Result);
    EXPECT_EQ(record.payload, std::string(1, '\0'));
    EXPECT_EQ(reader.Next(record), Status::End);
}

TEST(RecordTest, AStreamCutInsideARecordIsTruncated) {
    const std::string first = engine::EncodeRecord(RecordType::Line, "first");
    const std::string second = engine::EncodeRecord(RecordType::Line, "second\nline");
    for (std::size_t cut = 1; cut < second.size(); ++cut) {
        SCOPED_TRACE(cut);
        Channel channel;
        channel.Send(first + second.substr(0, cut));
        RecordReader reader(channel.reader.Get());
        Record record;
        ASSERT_EQ(reader.Next(record), Status::Read);
        EXPECT_EQ(record.payload, "first");
        EXPECT_EQ(reader.Next(record), Status::Truncated);
    }
}

TEST(RecordTest, ALongRecordCutShortIsTruncated) {
    // Long records are read past the block buffer, straight into the payload.
    const std::string line = engine::EncodeRecord(RecordType::Line, std::string(300'000, 'l'));
    for (std::size_t cut : {std::size_t{5}, std::size_t{70'000}, line.size() - 1}) {
        SCOPED_TRACE(cut);
        Channel channel;
        channel.Send(line.substr(0, cut));
        RecordReader reader(channel.reader.Get());
        Record record;
        EXPECT_EQ(reader.Next(record), Status::Truncated);
    }
}

TEST(RecordTest, TheLengthLimitLetsEveryStatementThrough) {
    // The echo of the largest statement the reader accepts, and an error line
    // quoting it behind the longest exception text, fit in one record.
    static_assert(engine::kMaxPayload >= script::kMaxStatementBytes + 2047 + 64);
    // The limit is where the reader draws it, checked here with a small one.
    const std::string atLimit = engine::EncodeRecord(RecordType::Line, std::string(100'000, 'a'));
    const std::string over = engine::EncodeRecord(RecordType::Line, std::string(100'001, 'a'));
    {
        Channel channel;
        // A header is enough to tell a length over the limit.
        channel.Send(atLimit + over.substr(0, 5));
        RecordReader reader(channel.reader.Get(), 100'000);
        Record record;
        ASSERT_EQ(reader.Next(record), Status::Read);
        EXPECT_EQ(record.payload.size(), 100'000u);
        EXPECT_EQ(reader.Next(record), Status::Garbled);
    }
}

TEST(RecordTest, UnknownTypesAndImpossibleLengthsAreGarbled) {
    std::string tooLong = engine::EncodeRecord(RecordType::Line);
    tooLong.replace(1, 4, "\xff\xff\xff\xff");
    for (const std::string& bytes : {std::string("Z\0\0\0\0", 5), tooLong}) {
        Channel channel;
        channel.Send(bytes);
        RecordReader reader(channel.reader.Get());
        Record record;
        EXPECT_EQ(reader.Next(record), Status::Garbled);
    }
}

TEST(RecordTest, ARequestRoundTripsAndAShortOneIsRefused) {
    const core::RunRequest sent{core::DbTypeSqlServer,
                                "db.example",
                                "shop",
                                core::DbTypeAccess,
                                "bob",
                                std::string("pw\0\n;", 5),
                                0,
                                "/tmp/s.sql"};
    const std::string bytes = engine::EncodeRequest(sent);
    {
        Channel channel;
        channel.Send(bytes);
        const auto got = engine::ReadRequest(channel.reader.Get());
        ASSERT_TRUE(got);
        EXPECT_EQ(got->scriptPath, sent.scriptPath);
        EXPECT_EQ(got->kind, core::DbTypeSqlServer);
        EXPECT_EQ(got->target, sent.target);
        EXPECT_EQ(got->database, sent.database);
        EXPECT_EQ(got->credentialKind, core::DbTypeAccess);
        EXPECT_EQ(got->user, sent.user);
        EXPECT_EQ(got->password, sent.password);
        EXPECT_EQ(got->authType, 0);
    }
    Channel channel;
    channel.Send(bytes.substr(0, bytes.size() - 1));
    EXPECT_FALSE(engine::ReadRequest(channel.reader.Get()));
}

} // namespace
