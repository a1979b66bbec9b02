/*
 * Types key chords through the desktop's RemoteDesktop portal with asynchronous bus calls. Probe
 * comes first and settles whether the portal can be used. Send queues a request and _Next acts on
 * fState: it opens a session, sends the front request or answers with an error. Opening is a chain
 * of CreateSession, SelectDevices and Start, each sent by _Ask and continued when _Response runs
 * the step kept in fStep. _Notify sends the front request's keys and _Delivered answers it once
 * their replies are in. _Fail ends the session, answers the whole queue and starts the retry
 * delay.
 */
#include "PortalKeys.h"

#include <BusSource.h>
#include <Directory.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* kPortalName = "org.freedesktop.portal.Desktop";
const char* kPortalPath = "/org/freedesktop/portal/desktop";
const char* kRemoteDesktop = "org.freedesktop.portal.RemoteDesktop";
const char* kRequestInterface = "org.freedesktop.portal.Request";
const char* kSessionInterface = "org.freedesktop.portal.Session";
const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
const char* kBusDriver = "org.freedesktop.DBus";
const char* kOwnerMatch =
	"type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
	"interface='org.freedesktop.DBus',member='NameOwnerChanged',"
	"arg0='org.freedesktop.portal.Desktop'";

constexpr uint32 kKeyboardDevice = 1;
// Kept until the user takes the grant back in the desktop's settings.
constexpr uint32 kPersistUntilRevoked = 2;
// Older portals are sent neither persist_mode nor restore_token.
constexpr uint32 kFirstVersionWithPersistence = 2;
// A token is the portal's short identifier; anything longer or not printable is no token.
constexpr size_t kMaxTokenLength = 512;
// Keys that may wait while the desktop's dialog is open; later ones are refused.
constexpr size_t kMaxWaitingForDialog = 16;

// The flags tell a value of 0 from an entry that is missing: a mask without the keyboard is a
// refusal, no mask at all is let through.
struct Results {
	std::string sessionHandle;
	std::string restoreToken;
	uint32 devices = 0;
	bool hasDevices = false;
	uint32 version = 0;
	uint32 deviceTypes = 0;
	bool hasDeviceTypes = false;
};

// The entries of an a{sv} this client reads; the others are skipped.
int ReadResults(sd_bus_message* message, Results* results)
{
	int result = sd_bus_message_enter_container(message, 'a', "{sv}");
	if (result <= 0)
		return result;
	while ((result = sd_bus_message_enter_container(message, 'e', "sv")) > 0) {
		const char* key = nullptr;
		const char* contents = nullptr;
		if ((result = sd_bus_message_read(message, "s", &key)) < 0
			|| (result = sd_bus_message_peek_type(message, nullptr, &contents)) < 0)
			return result;
		std::string name = key;
		std::string type = contents != nullptr ? contents : "";
		const char* text = nullptr;
		uint32_t number = 0;
		// The variant has to be read with the exact type it holds, so the type found by the peek
		// is used; an entry of an unexpected type is skipped, as if absent.
		if ((name == "session_handle" || name == "restore_token") && (type == "s" || type == "o")) {
			result = sd_bus_message_read(message, "v", type.c_str(), &text);
			if (result >= 0)
				(name == "session_handle" ? results->sessionHandle : results->restoreToken) = text;
		} else if ((name == "devices" || name == "version" || name == "AvailableDeviceTypes")
			&& type == "u") {
			result = sd_bus_message_read(message, "v", "u", &number);
			if (name == "devices") {
				results->devices = number;
				results->hasDevices = true;
			} else if (name == "version")
				results->version = number;
			else {
				results->deviceTypes = number;
				results->hasDeviceTypes = true;
			}
		} else
			result = sd_bus_message_skip(message, "v");
		if (result < 0 || (result = sd_bus_message_exit_container(message)) < 0)
			return result;
	}
	if (result < 0)
		return result;
	return sd_bus_message_exit_container(message);
}

// The part of a Request object's path that the portal makes of the caller's unique name.
std::string SenderElement(const char* unique)
{
	// For example, ":1.42" becomes "1_42".
	std::string element = unique[0] == ':' ? unique + 1 : unique;
	for (char& c : element) {
		if (c == '.')
			c = '_';
	}
	return element;
}

// Unique and not guessable, so that no other program's request takes its place.
std::string NewToken(uint64_t count)
{
	uint32_t random = 0;
	// GRND_NONBLOCK makes the call fail instead of wait early after boot; the clock then fills in.
	// The count alone keeps tokens apart within this process.
	if (getrandom(&random, sizeof(random), GRND_NONBLOCK) != sizeof(random))
		random = (uint32_t)system_time();
	char token[64];
	// Count 3 and random 0x1f give tovaris_keys_3_0000001f: only letters, digits and underscores,
	// as the token becomes an element of an object path.
	snprintf(token, sizeof(token), "tovaris_keys_%llu_%08x", (unsigned long long)count, random);
	return token;
}

bool IsTokenText(const std::string& token)
{
	if (token.empty() || token.size() > kMaxTokenLength)
		return false;
	for (char c : token) {
		if (c <= ' ' || c > '~')
			return false;
	}
	return true;
}

} // namespace

// Takes no reference to the bus, which therefore has to outlive this object.
PortalKeys::PortalKeys(sd_bus* bus, std::string tokenPath, bigtime_t retryDelay,
	bigtime_t callTimeout)
	: fBus(bus),
	  fTokenPath(std::move(tokenPath)),
	  fRetryDelay(retryDelay),
	  fCallTimeout(callTimeout)
{
}

PortalKeys::~PortalKeys()
{
	Close("tovaris-keys is quitting");
	// The slots hold `this` as their callback's data: dropping them keeps a late message from
	// reaching a dead object.
	sd_bus_slot_unref(fProbeSlot);
	sd_bus_slot_unref(fOwnerSlot);
}

// Reads the interface's properties in one call. If the call cannot be made, `probed` runs before
// this returns.
void PortalKeys::Probe(Probed probed)
{
	fProbed = std::move(probed);
	fState = State::kProbing;
	sd_bus_message* call = nullptr;
	int result = sd_bus_message_new_method_call(fBus, &call, kPortalName, kPortalPath,
		kPropertiesInterface, "GetAll");
	if (result >= 0)
		result = sd_bus_message_append(call, "s", kRemoteDesktop);
	if (result >= 0)
		result = sd_bus_call_async(fBus, &fProbeSlot, call, _ProbeReply, this, fCallTimeout);
	sd_bus_message_unref(call);
	if (result < 0) {
		fState = State::kAbsent;
		fProbed(false, std::string("cannot ask the desktop's portal: ") + strerror(-result));
	}
}

int PortalKeys::_ProbeReply(sd_bus_message* reply, void* data, sd_bus_error*)
{
	PortalKeys* self = (PortalKeys*)data;
	// Dropped inside its own callback, which sd-bus allows as it holds the slot while the callback
	// runs; the null it returns clears the field.
	self->fProbeSlot = sd_bus_slot_unref(self->fProbeSlot);
	// A reply without a version counts as no interface. With AvailableDeviceTypes 2 the keyboard
	// bit is clear (2 & 1 = 0) and the portal is no use; without that entry it is accepted.
	std::string why;
	Results results;
	if (sd_bus_message_is_method_error(reply, nullptr))
		why = "no RemoteDesktop portal: " + BusErrorText(sd_bus_message_get_error(reply), EIO);
	else if (ReadResults(reply, &results) < 0 || results.version == 0)
		why = "the desktop's portal has no RemoteDesktop interface";
	else if (results.hasDeviceTypes && (results.deviceTypes & kKeyboardDevice) == 0)
		why = "the desktop's RemoteDesktop portal offers no keyboard";
	if (why.empty()) {
		// Signals carry the sender's unique name, not the well-known one, so this is what
		// _Response and _SessionClosed compare with.
		const char* owner = sd_bus_message_get_sender(reply);
		self->fOwner = owner != nullptr ? owner : "";
		self->fVersion = results.version;
		self->fState = State::kIdle;
		// Without it, keys waiting for a dialog whose portal died would wait for ever.
		if (self->fOwnerSlot == nullptr
			&& sd_bus_add_match_async(self->fBus, &self->fOwnerSlot, kOwnerMatch, _OwnerChanged,
				   nullptr, self)
				< 0)
			fprintf(stderr, "tovaris-keys: cannot watch the desktop's portal\n");
	} else
		self->fState = State::kAbsent;
	// The hook may send at once: the state is set first.
	self->fProbed(why.empty(), why);
	return 0;
}

void PortalKeys::Send(std::vector<KeyChord> chords, Done done)
{
	// A held remote key repeats: what the user allows is not a backlog of presses.
	if (fState == State::kOpening && fQueue.size() >= kMaxWaitingForDialog) {
		done(B_ERROR, "the desktop has not allowed key presses yet");
		return;
	}
	// `done` may run before Send returns, when _Next can only answer with an error.
	fQueue.push_back(Request{std::move(chords), std::move(done)});
	_Next();
}

void PortalKeys::_Next()
{
	// One request at a time: outstanding replies mean the front one is still being delivered, and
	// _Delivered calls again.
	if (fQueue.empty() || !fNotifySlots.empty())
		return;
	switch (fState) {
		case State::kProbing:
		case State::kOpening:
			return;
		case State::kAbsent:
			_Answer("no RemoteDesktop portal");
			return;
		case State::kRefused:
			// Not another dialog at every press of a remote's key.
			if (system_time() - fRefusedAt < fRetryDelay) {
				_Answer(fRefusal);
				return;
			}
			// With a delay of 10 seconds, a key 4 seconds after the refusal gets the old reason
			// back, and one after 12 seconds opens a new session.
			fState = State::kIdle;
			[[fallthrough]];
		case State::kIdle:
			_CreateSession();
			return;
		case State::kOpen:
			_Notify();
			return;
	}
}

// An empty `session` or a null `parentWindow` leaves that argument out, while an empty window
// string is sent as one. On false _Fail has already run, so the queue is answered and the state is
// set.
bool PortalKeys::_Ask(const char* method, const std::string& session, const char* parentWindow,
	const std::function<int(sd_bus_message*)>& options, Step step)
{
	const char* unique = nullptr;
	int result = sd_bus_get_unique_name(fBus, &unique);
	if (result < 0) {
		_Fail(std::string("cannot ask the desktop for key presses: ") + strerror(-result));
		return false;
	}
	// A new token for each request, since it forms the path the answer comes from; the same token
	// goes into the options as handle_token.
	std::string token = NewToken(++fTokenCount);
	fRequestPath = std::string(kPortalPath) + "/request/" + SenderElement(unique) + "/" + token;
	fStep = step;
	// The answer can come before the call's reply: its match is in place first.
	result = sd_bus_match_signal_async(fBus, &fResponseSlot, nullptr, fRequestPath.c_str(),
		kRequestInterface, "Response", _Response, nullptr, this);

	sd_bus_message* call = nullptr;
	if (result >= 0)
		result = sd_bus_message_new_method_call(fBus, &call, kPortalName, kPortalPath,
			kRemoteDesktop, method);
	if (result >= 0 && !session.empty())
		result = sd_bus_message_append(call, "o", session.c_str());
	if (result >= 0 && parentWindow != nullptr)
		result = sd_bus_message_append(call, "s", parentWindow);
	if (result >= 0)
		result = sd_bus_message_open_container(call, 'a', "{sv}");
	if (result >= 0)
		result = sd_bus_message_append(call, "{sv}", "handle_token", "s", token.c_str());
	if (result >= 0 && options)
		result = options(call);
	if (result >= 0)
		result = sd_bus_message_close_container(call);
	if (result >= 0)
		result = sd_bus_call_async(fBus, &fCallSlot, call, _CallReply, this, fCallTimeout);
	sd_bus_message_unref(call);
	if (result < 0) {
		_Fail(std::string("cannot ask the desktop for key presses: ") + strerror(-result));
		return false;
	}
	return true;
}

int PortalKeys::_CallReply(sd_bus_message* reply, void* data, sd_bus_error*)
{
	PortalKeys* self = (PortalKeys*)data;
	self->fCallSlot = sd_bus_slot_unref(self->fCallSlot);
	if (sd_bus_message_is_method_error(reply, nullptr)) {
		self->_Fail("the desktop's RemoteDesktop portal: "
			+ BusErrorText(sd_bus_message_get_error(reply), EIO));
		return 0;
	}
	// The call went to the portal's name: whoever answers it owns that name now.
	if (const char* owner = sd_bus_message_get_sender(reply); owner != nullptr)
		self->fOwner = owner;
	const char* handle = nullptr;
	if (sd_bus_message_read(reply, "o", &handle) < 0 || self->fResponseSlot == nullptr
		|| self->fRequestPath == handle)
		return 0;
	// A portal older than the handle_token rule names its Request otherwise: the match
	// follows it.
	self->fRequestPath = handle;
	sd_bus_slot_unref(self->fResponseSlot);
	self->fResponseSlot = nullptr;
	if (sd_bus_match_signal_async(self->fBus, &self->fResponseSlot, nullptr, handle,
			kRequestInterface, "Response", _Response, nullptr, self)
		< 0)
		self->_Fail("cannot listen for the desktop's answer");
	return 0;
}

int PortalKeys::_Response(sd_bus_message* signal, void* data, sd_bus_error*)
{
	PortalKeys* self = (PortalKeys*)data;
	const char* sender = sd_bus_message_get_sender(signal);
	const char* path = sd_bus_message_get_path(signal);
	// Only the portal answers its requests.
	if (sender == nullptr || self->fOwner != sender || path == nullptr
		|| self->fRequestPath != path)
		return 0;
	// An unreadable answer counts as a refusal: the steps go on only with 0.
	uint32_t response = 2;
	if (sd_bus_message_read(signal, "u", &response) < 0)
		response = 2;
	self->fResponseSlot = sd_bus_slot_unref(self->fResponseSlot);
	// The call's reply is no longer needed once its answer came.
	self->fCallSlot = sd_bus_slot_unref(self->fCallSlot);
	// Taken out and cleared before it runs: the step may call _Ask, which stores the next one and
	// its slots in the same fields.
	Step step = self->fStep;
	self->fStep = nullptr;
	if (step != nullptr)
		(self->*step)(response, signal);
	return 0;
}

void PortalKeys::_CreateSession()
{
	// Set before _Ask, which on failure leaves kRefused; set after, it would hide that and later
	// keys would wait for an answer that never comes.
	fState = State::kOpening;
	std::string sessionToken = NewToken(++fTokenCount);
	_Ask(
		"CreateSession", "", nullptr,
		[&](sd_bus_message* call) {
			return sd_bus_message_append(call, "{sv}", "session_handle_token", "s",
				sessionToken.c_str());
		},
		&PortalKeys::_SessionCreated);
}

void PortalKeys::_SessionCreated(uint32 response, sd_bus_message* signal)
{
	Results results;
	if (response != 0) {
		_Fail(kRefused);
		return;
	}
	if (ReadResults(signal, &results) < 0 || results.sessionHandle.empty()
		|| !sd_bus_object_path_is_valid(results.sessionHandle.c_str())) {
		_Fail("the desktop's RemoteDesktop portal gave no session");
		return;
	}
	// Stored before the match is added, so that _Fail can close the session if that goes wrong.
	fSession = results.sessionHandle;
	if (sd_bus_match_signal_async(fBus, &fClosedSlot, nullptr, fSession.c_str(), kSessionInterface,
			"Closed", _SessionClosed, nullptr, this)
		< 0) {
		_Fail("cannot watch the desktop's session");
		return;
	}
	std::string token = fVersion >= kFirstVersionWithPersistence ? _ReadToken() : "";
	_Ask(
		"SelectDevices", fSession, nullptr,
		[&](sd_bus_message* call) {
			int result = sd_bus_message_append(call, "{sv}", "types", "u", kKeyboardDevice);
			// Asked for once; the token lets later runs skip the dialog.
			if (result >= 0 && fVersion >= kFirstVersionWithPersistence)
				result = sd_bus_message_append(call, "{sv}", "persist_mode", "u",
					kPersistUntilRevoked);
			if (result >= 0 && !token.empty())
				result = sd_bus_message_append(call, "{sv}", "restore_token", "s", token.c_str());
			return result;
		},
		&PortalKeys::_DevicesSelected);
}

void PortalKeys::_DevicesSelected(uint32 response, sd_bus_message*)
{
	if (response != 0) {
		_Fail(kRefused);
		return;
	}
	// The timeout covers only the reply to the call. The answer comes as a signal with no time
	// limit, as the user may take long over the dialog.
	_Ask("Start", fSession, "", {}, &PortalKeys::_Started);
}

void PortalKeys::_Started(uint32 response, sd_bus_message* signal)
{
	Results results;
	// A device mask of 0 or 2 lacks the keyboard bit and counts as a refusal; an answer without
	// the entry counts as granted.
	if (response != 0 || ReadResults(signal, &results) < 0
		|| (results.hasDevices && (results.devices & kKeyboardDevice) == 0)) {
		_Fail(kRefused);
		return;
	}
	// A token is good for one start: the new one replaces it.
	if (!results.restoreToken.empty())
		_KeepToken(results.restoreToken);
	fState = State::kOpen;
	_Next();
}

int PortalKeys::_SessionClosed(sd_bus_message* signal, void* data, sd_bus_error*)
{
	PortalKeys* self = (PortalKeys*)data;
	const char* sender = sd_bus_message_get_sender(signal);
	if (sender == nullptr || self->fOwner != sender)
		return 0;
	// The desktop ended it (the user stopped sharing): the next key asks again.
	self->fClosedSlot = sd_bus_slot_unref(self->fClosedSlot);
	// Emptied first, so that _EndSession sends no Close to a session that is already gone.
	self->fSession.clear();
	if (self->fState == State::kOpen)
		self->fState = State::kIdle;
	// Ended before it started: the Request it was for may never be answered now.
	else if (self->fState == State::kOpening)
		self->_Fail(kRefused);
	return 0;
}

int PortalKeys::_OwnerChanged(sd_bus_message* signal, void* data, sd_bus_error*)
{
	PortalKeys* self = (PortalKeys*)data;
	const char* sender = sd_bus_message_get_sender(signal);
	const char *name = nullptr, *before = nullptr, *after = nullptr;
	if (sender == nullptr || strcmp(sender, kBusDriver) != 0
		|| sd_bus_message_read(signal, "sss", &name, &before, &after) < 0
		|| strcmp(name, kPortalName) != 0 || self->fOwner.empty() || self->fOwner != before)
		return 0;
	// If fOwner is ":1.7", a change from ":1.7" to "" empties it. A new portal's arrival, from ""
	// to ":1.9", is then ignored, and _CallReply learns the name from the next reply.
	self->fOwner = after;
	// Its sessions and dialogs went with it.
	self->fClosedSlot = sd_bus_slot_unref(self->fClosedSlot);
	self->fSession.clear();
	if (self->fState == State::kOpening)
		self->_Fail("the desktop's RemoteDesktop portal went away");
	else if (self->fState == State::kOpen)
		self->fState = State::kIdle;
	return 0;
}

void PortalKeys::_Notify()
{
	const Request& request = fQueue.front();
	fNotifyError.clear();
	auto notify = [&](xkb_keysym_t keysym, uint32 state) {
		sd_bus_message* call = nullptr;
		sd_bus_slot* slot = nullptr;
		int result = sd_bus_message_new_method_call(fBus, &call, kPortalName, kPortalPath,
			kRemoteDesktop, "NotifyKeyboardKeysym");
		if (result >= 0)
			result = sd_bus_message_append(call, "oa{sv}iu", fSession.c_str(), 0, (int32)keysym,
				state);
		if (result >= 0)
			result = sd_bus_call_async(fBus, &slot, call, _NotifyReply, this, fCallTimeout);
		sd_bus_message_unref(call);
		// Only the first error is kept, and the rest is still sent, so that keys already pressed
		// get their release.
		if (result < 0 && fNotifyError.empty())
			fNotifyError = std::string("cannot send a key to the desktop: ") + strerror(-result);
		if (slot != nullptr)
			fNotifySlots.push_back(slot);
	};
	// As a keyboard would: the keys of a chord pressed in order, released in reverse.
	for (const KeyChord& chord : request.chords) {
		// For ctrl+alt+Right this makes six calls: ctrl, alt and Right down, then Right, alt and
		// ctrl up.
		for (xkb_keysym_t keysym : chord)
			notify(keysym, 1);
		for (auto keysym = chord.rbegin(); keysym != chord.rend(); ++keysym)
			notify(*keysym, 0);
	}
	// With no call under way no reply will come to finish the request, so it ends here.
	if (fNotifySlots.empty())
		_Delivered();
}

int PortalKeys::_NotifyReply(sd_bus_message* reply, void* data, sd_bus_error*)
{
	PortalKeys* self = (PortalKeys*)data;
	// Found by slot, as the replies share this one callback; the last of them finishes the
	// request.
	sd_bus_slot* slot = sd_bus_get_current_slot(self->fBus);
	for (auto at = self->fNotifySlots.begin(); at != self->fNotifySlots.end(); ++at) {
		if (*at == slot) {
			self->fNotifySlots.erase(at);
			sd_bus_slot_unref(slot);
			break;
		}
	}
	if (sd_bus_message_is_method_error(reply, nullptr) && self->fNotifyError.empty())
		self->fNotifyError = "the desktop did not take a key: "
			+ BusErrorText(sd_bus_message_get_error(reply), EIO);
	if (self->fNotifySlots.empty())
		self->_Delivered();
	return 0;
}

void PortalKeys::_Delivered()
{
	// Taken off the queue before the hook runs: a hook that calls Send would otherwise have this
	// request sent a second time. The error is copied because that new request clears
	// fNotifyError.
	Request request = std::move(fQueue.front());
	fQueue.pop_front();
	std::string error = fNotifyError;
	request.done(error.empty() ? B_OK : B_ERROR, error);
	_Next();
}

void PortalKeys::_Answer(const std::string& error)
{
	// A hook may queue again: what waits now is answered, what it adds waits for _Next.
	std::deque<Request> waiting;
	waiting.swap(fQueue);
	for (Request& request : waiting)
		request.done(B_ERROR, error);
}

void PortalKeys::_Fail(const std::string& error)
{
	// Late answers are cut off first. The state and the reason are set before _Answer, as a hook
	// that sends again must meet the refusal and not open another session.
	fResponseSlot = sd_bus_slot_unref(fResponseSlot);
	fCallSlot = sd_bus_slot_unref(fCallSlot);
	fStep = nullptr;
	_EndSession();
	fState = State::kRefused;
	fRefusedAt = system_time();
	fRefusal = error;
	_Answer(error);
}

void PortalKeys::_EndSession()
{
	fClosedSlot = sd_bus_slot_unref(fClosedSlot);
	if (fSession.empty())
		return;
	sd_bus_message* call = nullptr;
	if (sd_bus_message_new_method_call(fBus, &call, kPortalName, fSession.c_str(),
			kSessionInterface, "Close")
		>= 0) {
		sd_bus_message_set_expect_reply(call, 0);
		sd_bus_send(fBus, call, nullptr);
	}
	sd_bus_message_unref(call);
	fSession.clear();
}

void PortalKeys::Close(const std::string& reason)
{
	fResponseSlot = sd_bus_slot_unref(fResponseSlot);
	fCallSlot = sd_bus_slot_unref(fCallSlot);
	// A request whose keys are under way is still at the front of fQueue, so _Answer gives it the
	// reason too.
	for (sd_bus_slot* slot : fNotifySlots)
		sd_bus_slot_unref(slot);
	fNotifySlots.clear();
	fStep = nullptr;
	_EndSession();
	if (fState == State::kOpen || fState == State::kOpening)
		fState = State::kIdle;
	_Answer(reason);
}

std::string PortalKeys::_ReadToken() const
{
	if (fTokenPath.empty())
		return "";
	// Not blocking, so that a FIFO or a device put in its place cannot hold the bridge.
	int fd = open(fTokenPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
	if (fd < 0)
		return "";
	// Checked on the open descriptor, so it is the very file that is read next.
	struct stat info;
	if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
		close(fd);
		fprintf(stderr, "tovaris-keys: %s is not a file; the desktop will ask\n",
			fTokenPath.c_str());
		return "";
	}
	// Room for 512 characters, a newline and one more byte: a longer text overshoots the limit and
	// is rejected, not taken cut short.
	char buffer[kMaxTokenLength + 2];
	ssize_t length = read(fd, buffer, sizeof(buffer));
	close(fd);
	if (length <= 0)
		return "";
	std::string token(buffer, (size_t)length);
	while (!token.empty() && token.back() == '\n')
		token.pop_back();
	if (!IsTokenText(token)) {
		fprintf(stderr, "tovaris-keys: %s holds no restore token; the desktop will ask\n",
			fTokenPath.c_str());
		return "";
	}
	return token;
}

void PortalKeys::_KeepToken(const std::string& token) const
{
	if (fTokenPath.empty() || !IsTokenText(token))
		return;
	std::string folder = fTokenPath.substr(0, fTokenPath.rfind('/'));
	// Written beside the old file and renamed over it, so a failure on the way leaves the old
	// token whole.
	std::string temporary = fTokenPath + ".new";
	std::string text = token + "\n";
	status_t status = create_directory(folder.c_str(), 0700);
	int fd = -1;
	if (status == B_OK) {
		// The token lets its holder type into the desktop without asking: the user's alone.
		fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
		if (fd < 0)
			status = status_from_errno(errno);
	}
	if (fd >= 0) {
		// A short write sets no errno (a full disk says so only at the next one): it fails too.
		errno = 0;
		// The mode given to open counts only for a new file; a leftover one gets it here. The sync
		// comes before the rename, so the text is on disk before it takes the old one's place.
		if (fchmod(fd, 0600) != 0 || write(fd, text.data(), text.size()) != (ssize_t)text.size()
			|| fsync(fd) != 0)
			status = errno != 0 ? status_from_errno(errno) : B_DEVICE_FULL;
		close(fd);
		if (status == B_OK && rename(temporary.c_str(), fTokenPath.c_str()) != 0)
			status = status_from_errno(errno);
		if (status != B_OK)
			unlink(temporary.c_str());
	}
	// Failure costs at most a new dialog in a later run; the session just opened goes on.
	if (status != B_OK)
		fprintf(stderr, "tovaris-keys: cannot keep the desktop's restore token in %s: %s\n",
			fTokenPath.c_str(), strerror_status(status));
}
