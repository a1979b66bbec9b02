// The program's side of a virtual IRman, opened as the program opens it, read with deadlines.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace virtual_remote_test {

class DeviceReader {
public:
	explicit DeviceReader(const std::string& path)
		: fDescriptor(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
	{
	}
	~DeviceReader()
	{
		if (fDescriptor >= 0)
			close(fDescriptor);
	}
	DeviceReader(const DeviceReader&) = delete;
	DeviceReader& operator=(const DeviceReader&) = delete;

	bool IsOpen() const { return fDescriptor >= 0; }
	bool Write(const std::string& bytes)
	{
		return write(fDescriptor, bytes.data(), bytes.size()) == (ssize_t)bytes.size();
	}

	// Reads until `count` bytes have come in all, or `timeout` has passed; everything read so
	// far.
	const std::string& ReadUntil(size_t count, std::chrono::milliseconds timeout)
	{
		auto deadline = std::chrono::steady_clock::now() + timeout;
		while (fBytes.size() < count) {
			auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
				deadline - std::chrono::steady_clock::now());
			if (left.count() < 0)
				break;
			pollfd entry = {fDescriptor, POLLIN, 0};
			if (poll(&entry, 1, (int)left.count()) <= 0)
				continue;
			char buffer[256];
			ssize_t length = read(fDescriptor, buffer, sizeof(buffer));
			if (length > 0)
				fBytes.append(buffer, length);
		}
		return fBytes;
	}
	const std::string& Bytes() const { return fBytes; }

private:
	int fDescriptor;
	std::string fBytes;
};

inline std::string CodeBytes(const std::array<uint8_t, 6>& code)
{
	return std::string(code.begin(), code.end());
}

} // namespace virtual_remote_test
