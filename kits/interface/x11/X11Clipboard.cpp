#include "X11Clipboard.h"

#include "X11Text.h"

#include "../private/HostWindow.h"

#include <Looper.h>
#include <OS.h>
#include <Timeout.h>
#include <TypeConstants.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace BPrivate {

namespace {

// A requestor that stops taking the pieces of a large text is given up after this long, and
// an owner that does not answer our own request is not waited for longer.
const bigtime_t kTransferTimeout = 5000000;
const bigtime_t kAnswerTimeout = 2000000;
// Another program's text is given up, and the clipboard taken as empty, when it is larger than
// this or takes longer than this in all: the caller waits, and an owner could go on for ever.
const size_t kReceiveSizeLimit = 16 << 20;
const bigtime_t kReceiveTimeLimit = 5000000;

const char* const kTextField = "text/plain";

enum AtomIndex {
	kClipboard,
	kTargets,
	kTimestamp,
	kUTF8String,
	kText,
	kIncr,
	kOurProperty,
	kAtomCount
};

const char* kAtomNames[kAtomCount] = {
	"CLIPBOARD",
	"TARGETS",
	"TIMESTAMP",
	"UTF8_STRING",
	"TEXT",
	"INCR",
	"_TOVARIS_CLIPBOARD",
};

// Xlib reports protocol errors to one process-wide handler. Ours notes the windows that have gone
// (a requestor destroyed mid-transfer) for the clipboard's connection and leaves every other
// connection's errors to the handler that was there before.
std::once_flag sHandlerOnce;
XErrorHandler sPreviousHandler = nullptr;
std::atomic<Display*> sClipboardDisplay{nullptr};
// The window and the request of each error. Written by the handler, which runs inside an Xlib
// call on the clipboard's connection, all of which are made with the clipboard's looper locked,
// as is every read.
std::vector<std::pair<XID, unsigned long>> sGoneWindows;

int ClipboardErrorHandler(Display* display, XErrorEvent* error)
{
	if (display == sClipboardDisplay.load()) {
		if (error->error_code == BadWindow)
			sGoneWindows.emplace_back(error->resourceid, error->serial);
		return 0;
	}
	return sPreviousHandler != nullptr ? sPreviousHandler(display, error) : 0;
}

class X11Clipboard : public ClipboardBackend {
public:
	explicit X11Clipboard(Display* display) : fDisplay(display) {}

	~X11Clipboard() override
	{
		if (fLooper != nullptr && fLooper->Lock()) {
			fLooper->RemoveSource(fSource);
			// From another thread Quit waits for the looper's thread and deletes the looper.
			fLooper->Quit();
		}
		sClipboardDisplay = nullptr;
		if (fLost) {
			// A lost connection may block any further call on it; only its socket is closed.
			close(ConnectionNumber(fDisplay));
			return;
		}
		if (fWindow != 0)
			XDestroyWindow(fDisplay, fWindow);
		// Closing the connection gives the selection up, as a program that ends does.
		XCloseDisplay(fDisplay);
	}

	bool Init()
	{
		std::call_once(sHandlerOnce,
			[] { sPreviousHandler = XSetErrorHandler(ClipboardErrorHandler); });
		sClipboardDisplay = fDisplay;
		XSetIOErrorExitHandler(fDisplay, &X11Clipboard::_ConnectionLost, this);
		if (!XInternAtoms(fDisplay, (char**)kAtomNames, kAtomCount, False, fAtoms))
			return false;
		XSetWindowAttributes attributes = {};
		attributes.event_mask = PropertyChangeMask;
		fWindow = XCreateWindow(fDisplay, DefaultRootWindow(fDisplay), -1, -1, 1, 1, 0,
			CopyFromParent, InputOnly, CopyFromParent, CWEventMask, &attributes);
		// Anything larger than one request goes in pieces (the request's header aside).
		fChunkSize = std::max<long>(XMaxRequestSize(fDisplay) * 4 - 64, 4096);
		XFlush(fDisplay);
		if (fWindow == 0 || fLost)
			return false;

		fLooper = new BLooper("clipboard");
		// The looper is locked by its constructing thread until it runs.
		fSource = fLooper->AddSource(ConnectionNumber(fDisplay), POLLIN,
			[this](short revents) { _Serve(revents); });
		fExpiryTimer = fLooper->AddTimer(B_INFINITE_TIMEOUT, [this] { _ExpireTransfers(); });
		fLooper->Run();
		return fSource > 0 && fExpiryTimer > 0;
	}

	status_t Download(BMessage* data) override
	{
		if (!fLooper->Lock())
			return B_ERROR;
		status_t status = B_ERROR;
		if (!fLost) {
			Window owner = XGetSelectionOwner(fDisplay, fAtoms[kClipboard]);
			fOwner = owner == fWindow;
			if (fOwner) {
				*data = fCommitted;
				status = B_OK;
			} else {
				status = _Receive(owner, data);
			}
			_HandlePending();
		}
		fLooper->Unlock();
		return status;
	}

	status_t Upload(const BMessage& data) override
	{
		if (!fLooper->Lock())
			return B_ERROR;
		status_t status = B_ERROR;
		if (!fLost) {
			fCommitted = data;
			const void* bytes = nullptr;
			ssize_t size = 0;
			fHasText = data.FindData(kTextField, B_MIME_TYPE, &bytes, &size) == B_OK;
			fText.assign(fHasText ? (const char*)bytes : "", fHasText ? size : 0);
			// A commit without text still takes the selection: the clipboard is then empty
			// for other programs as well.
			fOwnedSince = _ServerTime();
			XSetSelectionOwner(fDisplay, fAtoms[kClipboard], fWindow, fOwnedSince);
			fOwner = XGetSelectionOwner(fDisplay, fAtoms[kClipboard]) == fWindow;
			_HandlePending();
			status = fOwner && !fLost ? B_OK : B_ERROR;
		}
		fLooper->Unlock();
		return status;
	}

private:
	// A large text that goes to one requestor's property in pieces, each once the requestor has
	// deleted the one before.
	struct Transfer {
		Window requestor;
		Atom property;
		Atom type;
		std::string bytes;
		size_t offset = 0;
		bigtime_t deadline;
		// The first request of the transfer: a window id may be used again by another program
		// once its window is gone, so an error about it concerns only transfers begun before.
		unsigned long firstRequest;
	};

	static void _ConnectionLost(Display*, void* data)
	{
		static_cast<X11Clipboard*>(data)->fLost = true;
	}

	void _Serve(short revents)
	{
		if ((revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && !fLost)
			XPending(fDisplay);
		if (!fLost)
			_HandlePending();
		if (fLost && fSource > 0) {
			fLooper->RemoveSource(fSource);
			fSource = -1;
			fTransfers.clear();
		}
	}

	// On the looper's thread, locked.
	void _ExpireTransfers()
	{
		bigtime_t now = system_time();
		for (size_t i = fTransfers.size(); i-- > 0;) {
			if (fTransfers[i].deadline <= now)
				_EndTransfer(i);
		}
		if (!fLost)
			XFlush(fDisplay);
		_ArmExpiry();
	}

	void _ArmExpiry()
	{
		bigtime_t next = B_INFINITE_TIMEOUT;
		for (const Transfer& transfer : fTransfers)
			next = std::min(next, transfer.deadline);
		fLooper->SetTimer(fExpiryTimer, next);
	}

	// Handles every event Xlib has read or can read now. Waiting for a reply reads the events
	// that came before it without the loop seeing the descriptor become readable, so every
	// entry point ends here.
	void _HandlePending()
	{
		while (!fLost && XPending(fDisplay) > 0) {
			XEvent event;
			XNextEvent(fDisplay, &event);
			_Handle(event);
		}
		_ArmExpiry();
	}

	// Handles events until one that `match` takes comes (it is left in `event`) or `deadline`
	// passes.
	bool _WaitFor(const std::function<bool(const XEvent&)>& match, XEvent* event,
		bigtime_t deadline)
	{
		while (!fLost) {
			while (!fLost && XPending(fDisplay) > 0) {
				XNextEvent(fDisplay, event);
				if (match(*event))
					return true;
				_Handle(*event);
			}
			if (deadline - system_time() <= 0 || fLost)
				return false;
			pollfd descriptor = {ConnectionNumber(fDisplay), POLLIN, 0};
			poll(&descriptor, 1, PollTimeoutUntil(deadline));
		}
		return false;
	}

	// A timestamp of the server's, as the ICCCM asks for instead of CurrentTime: the time of a
	// change of a property of our own.
	Time _ServerTime(bigtime_t deadline = B_INFINITE_TIMEOUT)
	{
		XChangeProperty(fDisplay, fWindow, fAtoms[kOurProperty], XA_STRING, 8, PropModeAppend,
			nullptr, 0);
		XEvent event;
		bool changed = _WaitFor(
			[this](const XEvent& e) {
				return e.type == PropertyNotify && e.xproperty.window == fWindow
					&& e.xproperty.atom == fAtoms[kOurProperty];
			},
			&event, std::min(deadline, system_time() + kAnswerTimeout));
		return changed ? event.xproperty.time : CurrentTime;
	}

	void _Handle(const XEvent& event)
	{
		switch (event.type) {
			case SelectionRequest:
				_Answer(event.xselectionrequest);
				break;
			case SelectionClear:
				// A clear from before our latest commit can come after it; the server knows.
				if (event.xselectionclear.selection == fAtoms[kClipboard])
					fOwner = XGetSelectionOwner(fDisplay, fAtoms[kClipboard]) == fWindow;
				break;
			case PropertyNotify:
				if (event.xproperty.state == PropertyDelete)
					_Continue(event.xproperty.window, event.xproperty.atom);
				break;
			case DestroyNotify:
				_DropTransfers(event.xdestroywindow.window, event.xdestroywindow.serial);
				break;
		}
		_DropGoneRequestors();
	}

	void _DropGoneRequestors()
	{
		std::vector<std::pair<XID, unsigned long>> gone;
		gone.swap(sGoneWindows);
		for (const auto& [window, request] : gone)
			_DropTransfers(window, request);
	}

	// Forgets the transfers to a window that is gone, without a word to it.
	void _DropTransfers(Window window, unsigned long request)
	{
		for (size_t i = fTransfers.size(); i-- > 0;) {
			if (fTransfers[i].requestor == window && fTransfers[i].firstRequest <= request)
				fTransfers.erase(fTransfers.begin() + i);
		}
	}

	void _Answer(const XSelectionRequestEvent& request)
	{
		XSelectionEvent reply = {};
		reply.type = SelectionNotify;
		reply.display = fDisplay;
		reply.requestor = request.requestor;
		reply.selection = request.selection;
		reply.target = request.target;
		reply.time = request.time;
		// Obsolete clients name no property: the target is then the property.
		Atom property = request.property != None ? request.property : request.target;
		bool current = request.time == CurrentTime || request.time >= fOwnedSince;
		if (request.selection == fAtoms[kClipboard] && request.owner == fWindow && fOwner && current
			&& _Convert(request.requestor, request.target, property))
			reply.property = property;
		else
			reply.property = None;
		XSendEvent(fDisplay, request.requestor, False, NoEventMask, (XEvent*)&reply);
		XFlush(fDisplay);
	}

	bool _Convert(Window requestor, Atom target, Atom property)
	{
		std::string latin1;
		bool hasLatin1 = fHasText && ToLatin1(fText, &latin1);
		if (target == fAtoms[kTargets]) {
			std::vector<long> targets = {(long)fAtoms[kTargets], (long)fAtoms[kTimestamp]};
			if (fHasText) {
				targets.push_back((long)fAtoms[kUTF8String]);
				targets.push_back((long)fAtoms[kText]);
			}
			if (hasLatin1)
				targets.push_back((long)XA_STRING);
			XChangeProperty(fDisplay, requestor, property, XA_ATOM, 32, PropModeReplace,
				(unsigned char*)targets.data(), (int)targets.size());
			return true;
		}
		if (target == fAtoms[kTimestamp]) {
			long time = (long)fOwnedSince;
			XChangeProperty(fDisplay, requestor, property, XA_INTEGER, 32, PropModeReplace,
				(unsigned char*)&time, 1);
			return true;
		}
		// TEXT lets the owner pick the encoding; UTF-8 keeps every character.
		if (fHasText && (target == fAtoms[kUTF8String] || target == fAtoms[kText]))
			return _Send(requestor, property, fAtoms[kUTF8String], fText);
		if (hasLatin1 && target == XA_STRING)
			return _Send(requestor, property, XA_STRING, latin1);
		return false;
	}

	bool _Send(Window requestor, Atom property, Atom type, const std::string& bytes)
	{
		if ((long)bytes.size() <= fChunkSize) {
			XChangeProperty(fDisplay, requestor, property, type, 8, PropModeReplace,
				(const unsigned char*)bytes.data(), (int)bytes.size());
			return true;
		}
		unsigned long firstRequest = NextRequest(fDisplay);
		// Its deletion of the INCR property asks for the first piece, so we listen before.
		XSelectInput(fDisplay, requestor, PropertyChangeMask | StructureNotifyMask);
		long size = (long)bytes.size();
		XChangeProperty(fDisplay, requestor, property, fAtoms[kIncr], 32, PropModeReplace,
			(unsigned char*)&size, 1);
		for (size_t i = fTransfers.size(); i-- > 0;) {
			if (fTransfers[i].requestor == requestor && fTransfers[i].property == property)
				fTransfers.erase(fTransfers.begin() + i);
		}
		fTransfers.push_back(Transfer{requestor, property, type, bytes, 0,
			system_time() + kTransferTimeout, firstRequest});
		return true;
	}

	void _Continue(Window window, Atom property)
	{
		for (size_t i = 0; i < fTransfers.size(); i++) {
			Transfer& transfer = fTransfers[i];
			if (transfer.requestor != window || transfer.property != property)
				continue;
			size_t length = std::min(transfer.bytes.size() - transfer.offset, (size_t)fChunkSize);
			XChangeProperty(fDisplay, window, property, transfer.type, 8, PropModeReplace,
				(const unsigned char*)transfer.bytes.data() + transfer.offset, (int)length);
			transfer.offset += length;
			transfer.deadline = system_time() + kTransferTimeout;
			// The piece of no bytes ends the transfer.
			if (length == 0)
				_EndTransfer(i);
			XFlush(fDisplay);
			return;
		}
	}

	void _EndTransfer(size_t index)
	{
		Window requestor = fTransfers[index].requestor;
		fTransfers.erase(fTransfers.begin() + index);
		for (const Transfer& transfer : fTransfers) {
			if (transfer.requestor == requestor)
				return;
		}
		if (!fLost)
			XSelectInput(fDisplay, requestor, NoEventMask);
	}

	// Another program's text: asked for as UTF8_STRING, else as STRING.
	status_t _Receive(Window owner, BMessage* data)
	{
		data->MakeEmpty();
		if (owner == None)
			return B_OK;
		bigtime_t deadline = system_time() + kReceiveTimeLimit;
		Time time = _ServerTime(deadline);
		for (Atom target : {fAtoms[kUTF8String], (Atom)XA_STRING}) {
			std::string bytes;
			Reception reception = _ReceiveAs(target, time, deadline, &bytes);
			// An owner that does not answer at all, or answers with too much, is not asked
			// again.
			if (reception == Reception::kGivenUp)
				break;
			if (reception == Reception::kRefused)
				continue;
			if (target == XA_STRING)
				bytes = FromLatin1(bytes);
			data->AddData(kTextField, B_MIME_TYPE, bytes.data(), (ssize_t)bytes.size());
			return B_OK;
		}
		return fLost ? B_ERROR : B_OK;
	}

	enum class Reception { kReceived, kRefused, kGivenUp };

	Reception _ReceiveAs(Atom target, Time time, bigtime_t deadline, std::string* bytes)
	{
		Atom property = fAtoms[kOurProperty];
		XDeleteProperty(fDisplay, fWindow, property);
		XConvertSelection(fDisplay, fAtoms[kClipboard], target, property, fWindow, time);
		XEvent event;
		bool answered = _WaitFor(
			[this](const XEvent& e) {
				return e.type == SelectionNotify && e.xselection.requestor == fWindow
					&& e.xselection.selection == fAtoms[kClipboard];
			},
			&event, std::min(deadline, system_time() + kAnswerTimeout));
		if (!answered)
			return Reception::kGivenUp;
		if (event.xselection.property == None)
			return Reception::kRefused;
		Atom type = None;
		if (!_TakeProperty(property, kReceiveSizeLimit, &type, bytes))
			return Reception::kGivenUp;
		if (type != fAtoms[kIncr])
			return type == target ? Reception::kReceived : Reception::kRefused;
		// The size an INCR answer announces is a lower bound of the text's.
		uint32 announced = 0;
		if (bytes->size() >= sizeof(announced))
			memcpy(&announced, bytes->data(), sizeof(announced));
		if (announced > kReceiveSizeLimit)
			return Reception::kGivenUp;
		// Each piece comes as a new value of the property; taking it asks for the next. A
		// transfer given up leaves the last piece where it is, so the owner sends no more.
		bytes->clear();
		while (true) {
			bool arrived = _WaitFor(
				[this, property](const XEvent& e) {
					return e.type == PropertyNotify && e.xproperty.window == fWindow
						&& e.xproperty.atom == property && e.xproperty.state == PropertyNewValue;
				},
				&event, deadline);
			std::string piece;
			if (!arrived
				|| !_TakeProperty(property, kReceiveSizeLimit - bytes->size(), &type, &piece))
				return Reception::kGivenUp;
			if (piece.empty())
				return type == target ? Reception::kReceived : Reception::kRefused;
			bytes->append(piece);
		}
	}

	// Reads the whole property of our window in format 8 and deletes it; false, leaving it, when
	// it holds more than `limit` bytes.
	bool _TakeProperty(Atom property, size_t limit, Atom* type, std::string* bytes)
	{
		bytes->clear();
		long offset = 0;
		while (!fLost) {
			Atom actualType = None;
			int format = 0;
			unsigned long count = 0;
			unsigned long remaining = 0;
			unsigned char* value = nullptr;
			if (XGetWindowProperty(fDisplay, fWindow, property, offset, fChunkSize / 4, False,
					AnyPropertyType, &actualType, &format, &count, &remaining, &value)
					!= Success
				|| actualType == None) {
				return false;
			}
			*type = actualType;
			// Xlib hands 32-bit items over as longs.
			size_t size = format == 8 ? count : (format == 32 ? count * 4 : 0);
			bool fits = bytes->size() + size <= limit;
			if (value != nullptr && fits && format == 8)
				bytes->append((const char*)value, size);
			for (unsigned long i = 0; value != nullptr && fits && format == 32 && i < count; i++) {
				uint32 item = (uint32)((const long*)value)[i];
				bytes->append((const char*)&item, sizeof(item));
			}
			if (value != nullptr)
				XFree(value);
			if (!fits)
				return false;
			offset += (long)(count * format / 32);
			if (remaining == 0 || format != 8)
				break;
		}
		XDeleteProperty(fDisplay, fWindow, property);
		XFlush(fDisplay);
		return !fLost;
	}

	Display* fDisplay;
	Window fWindow = 0;
	Atom fAtoms[kAtomCount] = {};
	long fChunkSize = 4096;
	// Serves the clipboard's connection and times out its transfers.
	BLooper* fLooper = nullptr;
	int32 fSource = -1;
	int32 fExpiryTimer = -1;
	std::atomic<bool> fLost{false};

	// Guarded by the looper's lock.
	bool fOwner = false;
	Time fOwnedSince = CurrentTime;
	BMessage fCommitted;
	bool fHasText = false;
	std::string fText;
	std::vector<Transfer> fTransfers;
};

} // namespace

std::unique_ptr<ClipboardBackend> CreateX11Clipboard()
{
	Display* display = XOpenDisplay(nullptr);
	if (display == nullptr)
		return nullptr;
	auto clipboard = std::make_unique<X11Clipboard>(display);
	if (!clipboard->Init())
		return nullptr;
	return clipboard;
}

std::unique_ptr<ClipboardBackend> CreateDisplayClipboard()
{
	if (IsOffscreen())
		return nullptr;
	return CreateX11Clipboard();
}

} // namespace BPrivate
