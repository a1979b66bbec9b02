#include "FakeLircd.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tovaris_test {

const char* const kFakeLircdVersionReply = "BEGIN\nVERSION\nSUCCESS\nDATA\n1\n0.10.1\nEND\n";

namespace {

// Commands are short; a client that sends more without a newline loses what it sent.
const size_t kMaxCommandLength = 4096;

std::runtime_error SystemError(const std::string& what)
{
	return std::runtime_error(what + ": " + strerror(errno));
}

} // namespace

struct FakeLircd::Client {
	explicit Client(int socket) : fSocket(socket) {}
	~Client() { close(fSocket); }

	const int fSocket;
	// Keeps a reply and a test's bytes from being interleaved.
	std::mutex fWriteLock;
	// Only the serving thread reads.
	std::string fCommand;
};

FakeLircd::FakeLircd(const std::string& socketPath, FakeLircdOptions options)
	: fPath(socketPath),
	  fOptions(std::move(options))
{
	sockaddr_un address{};
	address.sun_family = AF_UNIX;
	if (fPath.size() >= sizeof(address.sun_path))
		throw std::runtime_error("socket path too long: " + fPath);
	memcpy(address.sun_path, fPath.c_str(), fPath.size() + 1);
	fListener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	if (fListener < 0)
		throw SystemError("socket");
	if (bind(fListener, (const sockaddr*)&address, sizeof(address)) != 0
		|| listen(fListener, 16) != 0) {
		std::runtime_error error = SystemError("listening at " + fPath);
		close(fListener);
		throw error;
	}
	if (pipe2(fWake, O_CLOEXEC) != 0) {
		std::runtime_error error = SystemError("pipe");
		close(fListener);
		unlink(fPath.c_str());
		throw error;
	}
	fThread = std::thread(&FakeLircd::_Serve, this);
}

FakeLircd::~FakeLircd()
{
	Stop();
}

int FakeLircd::Send(const std::string& bytes)
{
	std::vector<std::shared_ptr<Client>> clients;
	{
		std::lock_guard<std::mutex> lock(fLock);
		clients = fClients;
	}
	int reached = 0;
	for (const std::shared_ptr<Client>& client : clients)
		reached += _Write(*client, bytes);
	return reached;
}

bool FakeLircd::WaitForClients(int count, std::chrono::milliseconds timeout)
{
	std::unique_lock<std::mutex> lock(fLock);
	return fChanged.wait_for(lock, timeout, [&] { return (int)fClients.size() >= count; });
}

int FakeLircd::Clients()
{
	std::lock_guard<std::mutex> lock(fLock);
	return (int)fClients.size();
}

void FakeLircd::DropClients()
{
	std::vector<std::shared_ptr<Client>> clients;
	{
		std::lock_guard<std::mutex> lock(fLock);
		clients.swap(fClients);
	}
	fChanged.notify_all();
	// A shutdown rather than a close: a Send blocked on the socket, or the serving thread
	// polling it, may still hold the descriptor, which must not be reused under them.
	for (const std::shared_ptr<Client>& client : clients)
		shutdown(client->fSocket, SHUT_RDWR);
}

void FakeLircd::Stop()
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (fStopped)
			return;
		fStopped = true;
	}
	char wake = 0;
	while (write(fWake[1], &wake, 1) < 0 && errno == EINTR) {
	}
	fThread.join();
	DropClients();
	close(fListener);
	unlink(fPath.c_str());
	close(fWake[0]);
	close(fWake[1]);
}

void FakeLircd::_Serve()
{
	for (;;) {
		std::vector<std::shared_ptr<Client>> clients;
		{
			std::lock_guard<std::mutex> lock(fLock);
			clients = fClients;
		}
		std::vector<pollfd> descriptors{{fWake[0], POLLIN, 0}, {fListener, POLLIN, 0}};
		for (const std::shared_ptr<Client>& client : clients)
			descriptors.push_back({client->fSocket, POLLIN, 0});
		if (poll(descriptors.data(), descriptors.size(), -1) < 0) {
			if (errno == EINTR)
				continue;
			return;
		}
		if (descriptors[0].revents != 0)
			return;
		if ((descriptors[1].revents & POLLIN) != 0)
			_Accept();
		for (size_t i = 0; i < clients.size(); i++) {
			if (descriptors[i + 2].revents != 0 && !_ReadFrom(*clients[i]))
				_Remove(clients[i]);
		}
	}
}

void FakeLircd::_Accept()
{
	int socket = accept4(fListener, nullptr, nullptr, SOCK_CLOEXEC);
	if (socket < 0)
		return;
	if (fOptions.closeOnAccept) {
		close(socket);
		return;
	}
	{
		std::lock_guard<std::mutex> lock(fLock);
		fClients.push_back(std::make_shared<Client>(socket));
	}
	fChanged.notify_all();
}

bool FakeLircd::_ReadFrom(Client& client)
{
	char buffer[1024];
	ssize_t count = recv(client.fSocket, buffer, sizeof(buffer), 0);
	if (count < 0)
		return errno == EINTR || errno == EAGAIN;
	if (count == 0)
		return false;
	client.fCommand.append(buffer, count);
	size_t newline;
	while ((newline = client.fCommand.find('\n')) != std::string::npos) {
		std::string command = client.fCommand.substr(0, newline);
		client.fCommand.erase(0, newline + 1);
		if (!command.empty() && command.back() == '\r')
			command.pop_back();
		if (command == "VERSION") {
			if (!fOptions.versionAnswer.empty())
				_Write(client, fOptions.versionAnswer);
		} else if (!command.empty()) {
			_Write(client,
				"BEGIN\n" + command + "\nERROR\nDATA\n1\nunknown command: \"" + command
					+ "\"\nEND\n");
		}
	}
	if (client.fCommand.size() > kMaxCommandLength)
		client.fCommand.clear();
	return true;
}

void FakeLircd::_Remove(const std::shared_ptr<Client>& client)
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		fClients.erase(std::remove(fClients.begin(), fClients.end(), client), fClients.end());
	}
	fChanged.notify_all();
}

bool FakeLircd::_Write(Client& client, const std::string& bytes)
{
	std::lock_guard<std::mutex> lock(client.fWriteLock);
	size_t written = 0;
	while (written < bytes.size()) {
		ssize_t count = send(client.fSocket, bytes.data() + written, bytes.size() - written,
			MSG_NOSIGNAL);
		if (count < 0 && errno == EINTR)
			continue;
		if (count <= 0)
			return false;
		written += count;
	}
	return true;
}

} // namespace tovaris_test
