// A stand-in for a LIRC daemon: it listens on a Unix socket, answers VERSION as lircd does, and
// sends clients whatever bytes a test gives it. Usable from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tovaris_test {

// lircd's reply to VERSION.
extern const char* const kFakeLircdVersionReply;

struct FakeLircdOptions {
	// Written, in one write, for each VERSION a client sends; empty for a socket that never
	// answers.
	std::string versionAnswer = kFakeLircdVersionReply;
	// Each connection is closed as soon as it is accepted.
	bool closeOnAccept = false;
};

class FakeLircd {
public:
	// Listens at `socketPath` (which must not exist yet); throws std::runtime_error if it cannot.
	explicit FakeLircd(const std::string& socketPath, FakeLircdOptions options = {});
	~FakeLircd();
	FakeLircd(const FakeLircd&) = delete;
	FakeLircd& operator=(const FakeLircd&) = delete;

	// Writes `bytes` to every connected client, as they are; returns how many took them all.
	// Blocks while a client's socket is full.
	int Send(const std::string& bytes);
	// True once at least `count` clients are connected.
	bool WaitForClients(int count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
	int Clients();
	// Closes every connection but goes on listening, as a restarted daemon does.
	void DropClients();
	// Closes everything and removes the socket; the destructor does it too.
	void Stop();

private:
	struct Client;

	void _Serve();
	void _Accept();
	// False once the client is gone.
	bool _ReadFrom(Client& client);
	void _Remove(const std::shared_ptr<Client>& client);
	static bool _Write(Client& client, const std::string& bytes);

	const std::string fPath;
	const FakeLircdOptions fOptions;
	int fListener = -1;
	// Written to once to end the serving thread.
	int fWake[2] = {-1, -1};
	std::thread fThread;

	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<std::shared_ptr<Client>> fClients;
	bool fStopped = false;
};

} // namespace tovaris_test
