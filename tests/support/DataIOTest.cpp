// The support kit's streams that the bindings files go through: a memory stream over a fixed
// buffer, a growing one, and a file used as a positioned stream.

#include <DataIO.h>
#include <File.h>
#include <TestSupport.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string ReadString(BDataIO* stream, size_t size)
{
	std::string bytes(size, '\0');
	ssize_t got = stream->Read(bytes.data(), size);
	bytes.resize(got > 0 ? (size_t)got : 0);
	return bytes;
}

TEST(BMemoryIO, ReadOnlyBufferReadsSeeksAndRefusesWrites)
{
	const char text[] = "abcdef";
	BMemoryIO stream(static_cast<const void*>(text), 6);
	EXPECT_EQ(ReadString(&stream, 4), "abcd");
	EXPECT_EQ(stream.Position(), 4);
	EXPECT_EQ(ReadString(&stream, 4), "ef");
	EXPECT_EQ(ReadString(&stream, 4), "");
	EXPECT_EQ(stream.Write("x", 1), B_NOT_ALLOWED);
	EXPECT_EQ(stream.SetSize(2), B_NOT_ALLOWED);
	EXPECT_EQ(stream.Seek(-1, SEEK_END), 5);
	EXPECT_EQ(stream.Seek(-2, SEEK_CUR), 3);
	EXPECT_EQ(stream.Seek(-10, SEEK_SET), B_BAD_VALUE);
	EXPECT_EQ(stream.Position(), 3);
	char byte;
	EXPECT_EQ(stream.ReadAt(10, &byte, 1), 0);
	off_t size;
	ASSERT_EQ(stream.GetSize(&size), B_OK);
	EXPECT_EQ(size, 6);
}

TEST(BMemoryIO, WritesStopAtTheEndOfTheBuffer)
{
	char buffer[4] = {};
	BMemoryIO stream(static_cast<void*>(buffer), sizeof(buffer));
	EXPECT_EQ(stream.Write("abcdef", 6), 4);
	EXPECT_EQ(std::string(buffer, 4), "abcd");
	EXPECT_EQ(stream.WriteAt(4, "x", 1), 0);
	EXPECT_EQ(stream.SetSize(2), B_OK);
	char out[4];
	EXPECT_EQ(stream.ReadAt(0, out, sizeof(out)), 2);
	EXPECT_EQ(stream.SetSize(5), B_ERROR);
}

TEST(BMallocIO, GrowsFillsGapsWithZerosAndShrinks)
{
	BMallocIO stream;
	stream.SetBlockSize(3);
	EXPECT_EQ(stream.WriteAt(3, "xy", 2), 2);
	EXPECT_EQ(std::string((const char*)stream.Buffer(), stream.BufferLength()),
		std::string("\0\0\0xy", 5));
	EXPECT_EQ(stream.Position(), 0);
	EXPECT_EQ(stream.Write("ab", 2), 2);
	EXPECT_EQ(stream.Seek(0, SEEK_END), 5);
	EXPECT_EQ(stream.Write("z", 1), 1);
	EXPECT_EQ(std::string((const char*)stream.Buffer(), stream.BufferLength()),
		std::string("ab\0xyz", 6));
	ASSERT_EQ(stream.SetSize(2), B_OK);
	ASSERT_EQ(stream.SetSize(4), B_OK);
	EXPECT_EQ(std::string((const char*)stream.Buffer(), stream.BufferLength()),
		std::string("ab\0\0", 4));

	// Many small writes keep every byte in order across the reallocations.
	BMallocIO large;
	std::string expected;
	for (int i = 0; i < 10000; i++) {
		char byte = (char)(i * 7);
		ASSERT_EQ(large.Write(&byte, 1), 1);
		expected += byte;
	}
	EXPECT_EQ(std::string((const char*)large.Buffer(), large.BufferLength()), expected);
	EXPECT_EQ(large.Seek(0, SEEK_SET), 0);
	EXPECT_EQ(ReadString(&large, 3), expected.substr(0, 3));
}

// A file is a positioned stream: writes and reads through the base classes reach the file.
TEST(BFile, IsAPositionedStream)
{
	tovaris_test::TempDir folder;
	std::string path = folder.File("stream");
	BFile file(path.c_str(), B_READ_WRITE | B_CREATE_FILE);
	ASSERT_EQ(file.InitCheck(), B_OK);
	BPositionIO* stream = &file;
	EXPECT_EQ(stream->Write("hello", 5), 5);
	EXPECT_EQ(stream->Position(), 5);
	EXPECT_EQ(stream->WriteAt(1, "EL", 2), 2);
	off_t size;
	ASSERT_EQ(stream->GetSize(&size), B_OK);
	EXPECT_EQ(size, 5);
	EXPECT_EQ(stream->Seek(0, SEEK_SET), 0);
	BDataIO* data = stream;
	EXPECT_EQ(ReadString(data, 10), "hELlo");
	EXPECT_EQ(stream->SetSize(2), B_OK);
	EXPECT_EQ(tovaris_test::ReadFile(path), "hE");
}

} // namespace
