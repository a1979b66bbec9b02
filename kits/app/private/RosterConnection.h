// A sender's connection to one program, and the listening side of an application.
#pragma once

#include <Message.h>
#include <OS.h>
#include <RosterFrames.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

class BLooper;

namespace BPrivate {

// A sender's connection to one program's socket. Copies of a messenger share it; sends are
// serialised so frames never interleave.
class Connection {
public:
	~Connection();
	// B_BAD_VALUE when no program of that signature listens.
	static status_t Open(const char* signature, std::shared_ptr<Connection>* connection);

	pid_t PeerProcess() const { return fPeer; }
	bool IsOpen() const;
	// One-way. B_TIMED_OUT when the program did not take the message in time; once part of a
	// frame went out and the rest did not, the connection is closed.
	status_t Post(const BMessage& message, bigtime_t timeout);
	// Waits for the reply to this message (or B_NO_REPLY when the program drops it).
	status_t Request(const BMessage& message, BMessage* reply, bigtime_t deliveryTimeout,
		bigtime_t replyTimeout);

private:
	Connection() = default;
	status_t _Send(const BMessage& message, uint32 flags, uint32 id, bigtime_t timeout);
	void _Break();

	mutable std::mutex fLock;
	int fDescriptor = -1;
	pid_t fPeer = -1;
	uint32 fNextRequest = 1;
	FrameReader fReader;
	std::vector<char> fBuffer;
};

// What the peers of one server may hold: kMaxPeers connections, and kMaxBuffered bytes of frames
// read but not yet taken, over all of them. Beyond either bound the newest loses: a connection
// over the count is refused, and while the bytes are over their bound the newest peer that holds
// any is to be closed, so the others go on being served.
class PeerBudget {
public:
	enum {
		kMaxPeers = 256,
		kMaxBuffered = 8 << 20,
	};

	// False, admitting nothing, when kMaxPeers are in already. Ids grow with each admission.
	bool Admit(int32 peer);
	void Leave(int32 peer);
	// Records that `peer` holds `bytes` now.
	void Hold(int32 peer, size_t bytes);
	// The newest peer holding bytes while the total is over its bound; -1 when within it.
	int32 Overdrawn() const;
	size_t Total() const { return fTotal; }
	int32 CountPeers() const { return (int32)fHeld.size(); }

private:
	std::map<int32, size_t> fHeld;
	size_t fTotal = 0;
};

// The listening side of an application, served on its looper's sources: received messages are
// posted to the looper's preferred handler. Start, Stop and ResumeStalled run with the looper
// locked.
//
// A reply to a peer never waits on it: it is queued on the peer's connection and written as the
// socket takes it, from the loop. A peer that leaves more than kMaxUnreadReplies bytes of replies
// unread, or that has read none of them for the reply patience (5 s), is dropped. When the
// process runs out of descriptors, the listener rests kAcceptPause before it accepts again,
// instead of being woken by the waiting peer over and over.
class RosterServer {
public:
	enum {
		kMaxUnreadReplies = 1 << 20,
	};
	static constexpr bigtime_t kReplyPatience = 5000000;
	static constexpr bigtime_t kAcceptPause = 100000;

	~RosterServer();
	// Takes over a stale socket of a program that died; B_ALREADY_RUNNING when a live program
	// holds the signature.
	status_t Start(BLooper* looper, const char* signature);
	void Stop();
	// A peer whose message found the queue full is not read until the queue has room; the
	// looper calls this before it waits.
	void ResumeStalled();
	const std::string& Path() const { return fPath; }

	// For tests: what the peers hold and how many there are, and a shorter patience.
	size_t Buffered() const { return fBudget.Total(); }
	int32 CountPeers() const { return fBudget.CountPeers(); }
	void SetReplyPatience(bigtime_t patience) { fReplyPatience = patience; }

	struct Peer;

private:
	void _Accept();
	void _PauseListener();
	// Peers are passed by value: closing one drops the table's reference to it.
	void _Read(std::shared_ptr<Peer> peer, short events);
	// Posts what the peer has buffered; false when the queue is full.
	bool _Deliver(std::shared_ptr<Peer> peer);
	void _Hold(const std::shared_ptr<Peer>& peer);
	void _Write(std::shared_ptr<Peer> peer);
	// Drops peers over a bound of their replies, watches for room where replies wait, resumes
	// the listener when its pause is over, and sets the timer for what comes next.
	void _CheckPeers();
	void _Watch(const std::shared_ptr<Peer>& peer);
	void _Close(std::shared_ptr<Peer> peer);

	BLooper* fLooper = nullptr;
	int fListener = -1;
	int32 fListenerSource = -1;
	bigtime_t fListenerResumes = 0;
	// A timer for the listener's pause and the patience with unread replies, and a wake-up for
	// replies queued on other threads.
	int32 fTimer = -1;
	int fWake = -1;
	int32 fWakeSource = -1;
	bigtime_t fReplyPatience = kReplyPatience;
	std::string fPath;
	dev_t fDevice = 0;
	ino_t fInode = 0;
	std::map<int32, std::shared_ptr<Peer>> fPeers;
	PeerBudget fBudget;
	int32 fNextPeer = 1;
	bool fHasStalled = false;
};

} // namespace BPrivate
