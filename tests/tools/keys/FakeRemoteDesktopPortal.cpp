// A stand-in for the desktop's RemoteDesktop portal, for the tests of tovaris-keys: it owns
// org.freedesktop.portal.Desktop on the session bus, answers CreateSession, SelectDevices and
// Start through Request objects as the portal does, and writes one line on standard output for
// each call it gets, the Notify calls' keys among them.
//
//   fake-remote-desktop-portal [--version N] [--refuse] [--hold] [--close-at-start]
//                              [--token TOKEN] [--close-after N]
//
// --refuse answers Start with "cancelled", as a dialog the user closes; --hold never answers
// Start, as a dialog left open (the reply with the Request's path still comes); --close-at-start
// ends the session at Start instead of answering it; --token is the restore token Start gives
// when persistence is asked for; --close-after ends the session from the desktop's side (the
// Closed signal) once N keys have come.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <systemd/sd-bus.h>

namespace {

const char* kPath = "/org/freedesktop/portal/desktop";
const char* kSessionPrefix = "/org/freedesktop/portal/desktop/session";

struct Portal {
	uint32_t version = 2;
	uint32_t deviceTypes = 7;
	bool refuse = false;
	bool hold = false;
	bool closeAtStart = false;
	std::string token;
	sd_bus* bus = nullptr;
	int sessions = 0;
	int closeAfter = 0;
	int keys = 0;
};

Portal sPortal;

void Record(const std::string& line)
{
	printf("%s\n", line.c_str());
	fflush(stdout);
}

std::string SenderElement(const char* unique)
{
	std::string element = unique[0] == ':' ? unique + 1 : unique;
	for (char& c : element) {
		if (c == '.')
			c = '_';
	}
	return element;
}

// The options a{sv} of a call, its strings and numbers as text.
int ReadOptions(sd_bus_message* message, std::map<std::string, std::string>* options)
{
	int result = sd_bus_message_enter_container(message, 'a', "{sv}");
	if (result < 0)
		return result;
	while ((result = sd_bus_message_enter_container(message, 'e', "sv")) > 0) {
		const char* key = nullptr;
		const char* contents = nullptr;
		sd_bus_message_read(message, "s", &key);
		sd_bus_message_peek_type(message, nullptr, &contents);
		std::string type = contents != nullptr ? contents : "";
		if (type == "s") {
			const char* text = nullptr;
			sd_bus_message_read(message, "v", "s", &text);
			(*options)[key] = text;
		} else if (type == "u") {
			uint32_t number = 0;
			sd_bus_message_read(message, "v", "u", &number);
			(*options)[key] = std::to_string(number);
		} else
			sd_bus_message_skip(message, "v");
		sd_bus_message_exit_container(message);
	}
	return sd_bus_message_exit_container(message);
}

// The Request object of `call`, named as the portal names it.
std::string RequestPath(sd_bus_message* call, const std::map<std::string, std::string>& options)
{
	auto token = options.find("handle_token");
	return std::string(kPath) + "/request/" + SenderElement(sd_bus_message_get_sender(call)) + "/"
		+ (token != options.end() ? token->second : "unnamed");
}

// Replies with the Request's path, then answers on it with `response` and the results that
// `fill` appends to the a{sv}.
template <typename Fill>
int Answer(sd_bus_message* call, const std::map<std::string, std::string>& options,
	uint32_t response, Fill fill)
{
	const char* sender = sd_bus_message_get_sender(call);
	std::string path = RequestPath(call, options);
	int result = sd_bus_reply_method_return(call, "o", path.c_str());
	if (result < 0)
		return result;
	sd_bus_message* signal = nullptr;
	result = sd_bus_message_new_signal(sPortal.bus, &signal, path.c_str(),
		"org.freedesktop.portal.Request", "Response");
	if (result >= 0)
		result = sd_bus_message_set_destination(signal, sender);
	if (result >= 0)
		result = sd_bus_message_append(signal, "u", response);
	if (result >= 0)
		result = sd_bus_message_open_container(signal, 'a', "{sv}");
	if (result >= 0)
		result = fill(signal);
	if (result >= 0)
		result = sd_bus_message_close_container(signal);
	if (result >= 0)
		result = sd_bus_send(sPortal.bus, signal, nullptr);
	sd_bus_message_unref(signal);
	return result;
}

std::string Line(const char* method, const std::map<std::string, std::string>& options)
{
	std::string line = method;
	for (const auto& [key, value] : options) {
		if (key != "handle_token" && key != "session_handle_token")
			line += " " + key + "=" + value;
	}
	return line;
}

int CreateSession(sd_bus_message* call, void*, sd_bus_error*)
{
	std::map<std::string, std::string> options;
	ReadOptions(call, &options);
	Record(Line("CreateSession", options));
	std::string session = std::string(kSessionPrefix) + "/"
		+ SenderElement(sd_bus_message_get_sender(call)) + "/"
		+ (options.count("session_handle_token") ? options["session_handle_token"]
												 : "s" + std::to_string(++sPortal.sessions));
	return Answer(call, options, 0, [&](sd_bus_message* signal) {
		return sd_bus_message_append(signal, "{sv}", "session_handle", "s", session.c_str());
	});
}

int SelectDevices(sd_bus_message* call, void*, sd_bus_error*)
{
	const char* session = nullptr;
	std::map<std::string, std::string> options;
	sd_bus_message_read(call, "o", &session);
	ReadOptions(call, &options);
	Record(Line("SelectDevices", options));
	return Answer(call, options, 0, [](sd_bus_message*) { return 0; });
}

int Start(sd_bus_message* call, void*, sd_bus_error*)
{
	const char *session = nullptr, *parent = nullptr;
	std::map<std::string, std::string> options;
	sd_bus_message_read(call, "os", &session, &parent);
	ReadOptions(call, &options);
	Record(Line(sPortal.refuse     ? "Start refused"
			: sPortal.hold         ? "Start held"
			: sPortal.closeAtStart ? "Start closed"
								   : "Start",
		options));
	if (sPortal.hold || sPortal.closeAtStart) {
		int result = sd_bus_reply_method_return(call, "o", RequestPath(call, options).c_str());
		if (result >= 0 && sPortal.closeAtStart)
			result = sd_bus_emit_signal(sPortal.bus, session, "org.freedesktop.portal.Session",
				"Closed", "a{sv}", 0);
		return result;
	}
	if (sPortal.refuse)
		return Answer(call, options, 1, [](sd_bus_message*) { return 0; });
	return Answer(call, options, 0, [](sd_bus_message* signal) {
		int result = sd_bus_message_append(signal, "{sv}", "devices", "u", 1u);
		if (result >= 0 && !sPortal.token.empty())
			result = sd_bus_message_append(signal, "{sv}", "restore_token", "s",
				sPortal.token.c_str());
		return result;
	});
}

int Notify(sd_bus_message* call, const char* kind)
{
	const char* session = nullptr;
	int32_t key = 0;
	uint32_t state = 0;
	sd_bus_message_read(call, "o", &session);
	sd_bus_message_skip(call, "a{sv}");
	sd_bus_message_read(call, "iu", &key, &state);
	char line[96];
	snprintf(line, sizeof(line), "%s %x %u", kind, (unsigned)key, state);
	Record(line);
	bool close = ++sPortal.keys == sPortal.closeAfter;
	// Written before the answer, as every line is.
	if (close)
		Record("Closed");
	int result = sd_bus_reply_method_return(call, "");
	if (result >= 0 && close)
		result = sd_bus_emit_signal(sPortal.bus, session, "org.freedesktop.portal.Session",
			"Closed", "a{sv}", 0);
	return result;
}

int NotifyKeysym(sd_bus_message* call, void*, sd_bus_error*)
{
	return Notify(call, "keysym");
}

int NotifyKeycode(sd_bus_message* call, void*, sd_bus_error*)
{
	return Notify(call, "keycode");
}

int CloseSession(sd_bus_message* call, void*, sd_bus_error*)
{
	Record("Close");
	return sd_bus_reply_method_return(call, "");
}

const sd_bus_vtable kRemoteDesktop[] = {
	SD_BUS_VTABLE_START(0),
	SD_BUS_PROPERTY("version", "u", nullptr, offsetof(Portal, version), 0),
	SD_BUS_PROPERTY("AvailableDeviceTypes", "u", nullptr, offsetof(Portal, deviceTypes), 0),
	SD_BUS_METHOD("CreateSession", "a{sv}", "o", CreateSession, 0),
	SD_BUS_METHOD("SelectDevices", "oa{sv}", "o", SelectDevices, 0),
	SD_BUS_METHOD("Start", "osa{sv}", "o", Start, 0),
	SD_BUS_METHOD("NotifyKeyboardKeysym", "oa{sv}iu", "", NotifyKeysym, 0),
	SD_BUS_METHOD("NotifyKeyboardKeycode", "oa{sv}iu", "", NotifyKeycode, 0),
	SD_BUS_VTABLE_END,
};

const sd_bus_vtable kSession[] = {
	SD_BUS_VTABLE_START(0),
	SD_BUS_METHOD("Close", "", "", CloseSession, 0),
	SD_BUS_VTABLE_END,
};

} // namespace

int main(int argc, char** argv)
{
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "--version") == 0 && i + 1 < argc)
			sPortal.version = (uint32_t)atoi(argv[++i]);
		else if (strcmp(argv[i], "--token") == 0 && i + 1 < argc)
			sPortal.token = argv[++i];
		else if (strcmp(argv[i], "--close-after") == 0 && i + 1 < argc)
			sPortal.closeAfter = atoi(argv[++i]);
		else if (strcmp(argv[i], "--refuse") == 0)
			sPortal.refuse = true;
		else if (strcmp(argv[i], "--hold") == 0)
			sPortal.hold = true;
		else if (strcmp(argv[i], "--close-at-start") == 0)
			sPortal.closeAtStart = true;
		else {
			fprintf(stderr, "fake-remote-desktop-portal: unknown argument %s\n", argv[i]);
			return 2;
		}
	}
	if (sd_bus_open_user(&sPortal.bus) < 0
		|| sd_bus_add_object_vtable(sPortal.bus, nullptr, kPath,
			   "org.freedesktop.portal.RemoteDesktop", kRemoteDesktop, &sPortal)
			< 0
		|| sd_bus_add_fallback_vtable(sPortal.bus, nullptr, kSessionPrefix,
			   "org.freedesktop.portal.Session", kSession, nullptr, nullptr)
			< 0
		// A stand-in that a test starts after another one takes the name over at once.
		|| sd_bus_request_name(sPortal.bus, "org.freedesktop.portal.Desktop",
			   SD_BUS_NAME_ALLOW_REPLACEMENT | SD_BUS_NAME_REPLACE_EXISTING)
			< 0) {
		fprintf(stderr, "fake-remote-desktop-portal: cannot serve the session bus\n");
		return 1;
	}
	Record("ready");
	for (;;) {
		int result = sd_bus_process(sPortal.bus, nullptr);
		if (result < 0)
			return 1;
		if (result == 0 && sd_bus_wait(sPortal.bus, UINT64_MAX) < 0)
			return 1;
	}
}
