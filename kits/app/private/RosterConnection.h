// A sender's connection to one program, and the listening side of an application.
#pragma once

#include <Message.h>
#include <OS.h>
#include <RosterFrames.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

class BHandler;
class BLooper;

namespace BPrivate {

class ReplyTarget;

// A sender's connection to one program's socket. Copies of a messenger share it; sends are
// serialised so frames never interleave.
//
// Replies come back on the same socket, each with the id of its request. A request whose reply
// goes to a handler is read on that handler's looper: the connection is one of its sources while
// such replies are due, so no thread waits for them. A waiting request reads for itself, and
// hands on what it reads for the handlers.
class Connection : public std::enable_shared_from_this<Connection> {
public:
	enum {
		// Replies due to handlers; beyond, the oldest is given up with B_NO_REPLY.
		kMaxPendingReplies = 1024,
	};

	~Connection();
	// B_BAD_VALUE when no program of that signature listens.
	static status_t Open(const char* signature, std::shared_ptr<Connection>* connection);

	pid_t PeerProcess() const { return fPeer; }
	bool IsOpen() const;
	// One-way. B_TIMED_OUT when the program did not take the message in time; once part of a
	// frame went out and the rest did not, the connection is closed.
	status_t Post(const BMessage& message, bigtime_t timeout);
	// The reply reaches `replyTo` (a handler in a looper) as a message: B_NO_REPLY when the
	// program drops the message without one, or goes away first.
	status_t Post(const BMessage& message, BHandler* replyTo, bigtime_t timeout);
	// Waits for the reply to this message (or B_NO_REPLY when the program drops it):
	// B_WOULD_BLOCK when the message did not go out within `deliveryTimeout`, B_TIMED_OUT when
	// it went but no reply came within `replyTimeout`.
	status_t Request(const BMessage& message, BMessage* reply, bigtime_t deliveryTimeout,
		bigtime_t replyTimeout);

	// For tests: the replies due to handlers.
	int32 CountPendingReplies() const;

	// The source that reads replies on a looper; public for its own file's helpers.
	struct Reader;

private:
	Connection() = default;
	status_t _Send(const BMessage& message, uint32 flags, uint32 id, bigtime_t timeout);
	void _Break();
	// With fReadLock held: reads what has arrived without waiting, and hands every reply to the
	// one who asked for it. False once the connection has closed.
	bool _ReadAvailable();
	void _HandOut(Frame& frame);
	// Makes `looper` (locked by the caller) read the replies while any are due.
	status_t _ReadOn(BLooper* looper);
	void _ReadOnLoop(short events);
	void _ReaderGone(const Reader* reader);

	int fDescriptor = -1;
	pid_t fPeer = -1;
	std::atomic<bool> fBroken{false};

	// Sending.
	std::mutex fWriteLock;
	std::vector<char> fBuffer;

	// Reading, and the requests that wait for replies.
	mutable std::mutex fReadLock;
	std::atomic<uint32> fNextRequest{1};
	FrameReader fReader;
	std::map<uint32, std::shared_ptr<ReplyTarget>> fPending;
	// The waiting requests by id, with their replies once read (null until then).
	std::map<uint32, std::unique_ptr<BMessage>> fWaiting;
	BLooper* fReaderLooper = nullptr;
	int32 fReaderSource = -1;
	const Reader* fReaderHold = nullptr;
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
