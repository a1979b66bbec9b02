#include "BridgeApplication.h"

#include "BusSource.h"

#include <AppDefs.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

BridgeApplication::BridgeApplication(const char* signature, const char* program, const char* suite)
	: BApplication(signature),
	  fProgram(program),
	  fSuite(suite)
{
}

BridgeApplication::~BridgeApplication() = default;

BHandler* BridgeApplication::ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier,
	int32 what, const char* property)
{
	// Every step of the path names a property of the bridge itself: the message stays here,
	// and the handler reads the whole path from Specifiers().
	Specifier step;
	step.what = what;
	step.property = property != nullptr ? property : "";
	const char* name = nullptr;
	if (specifier->FindString("name", &name) == B_OK)
		step.name = name;
	specifier->FindInt32("index", &step.index);
	fSpecifiers.push_back(step);
	message->PopSpecifier();
	return this;
}

void BridgeApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
	fSpecifiers.clear();
	BApplication::DispatchMessage(message, handler);
	fSpecifiers.clear();
}

void BridgeApplication::MessageReceived(BMessage* message)
{
	if (message->what == B_GET_SUPPORTED_SUITES) {
		BMessage reply(B_REPLY);
		GetSupportedSuites(&reply);
		ReplyDone(message, &reply);
		return;
	}
	BApplication::MessageReceived(message);
}

status_t BridgeApplication::GetSupportedSuites(BMessage* data)
{
	if (data == nullptr)
		return B_BAD_VALUE;
	status_t status = data->AddString("suites", fSuite.c_str());
	if (status != B_OK)
		return status;
	return BApplication::GetSupportedSuites(data);
}

void BridgeApplication::AddBus(BusSource* bus)
{
	fBuses.push_back(bus);
}

void BridgeApplication::RemoveBus(BusSource* bus)
{
	fBuses.erase(std::remove(fBuses.begin(), fBuses.end(), bus), fBuses.end());
}

const BridgeApplication::Specifier* BridgeApplication::FindSpecifier(const char* property) const
{
	for (const Specifier& step : fSpecifiers) {
		if (step.property == property)
			return &step;
	}
	return nullptr;
}

void BridgeApplication::ReplyDone(BMessage* message, BMessage* reply)
{
	if (!message->IsSourceWaiting())
		return;
	if (reply != nullptr)
		message->SendReply(reply);
	else
		message->SendReply(B_REPLY);
}

void BridgeApplication::ReplyError(BMessage* message, const std::string& text, uint32 what)
{
	fprintf(stderr, "%s: %s\n", fProgram.c_str(), text.c_str());
	if (!message->IsSourceWaiting())
		return;
	BMessage reply(what);
	reply.AddString("error", text.c_str());
	message->SendReply(&reply);
}

void BridgeApplication::_BeforeWait()
{
	BApplication::_BeforeWait();
	// A copy: a bus that closes may be removed by its hook.
	std::vector<BusSource*> buses = fBuses;
	for (BusSource* bus : buses)
		bus->UpdateEvents();
}

bigtime_t BridgeApplication::_NextTimedEvent()
{
	bigtime_t next = B_INFINITE_TIMEOUT;
	for (BusSource* bus : fBuses)
		next = std::min(next, bus->NextTimeout());
	return next;
}

void BridgeApplication::_TimedEvent()
{
	std::vector<BusSource*> buses = fBuses;
	bigtime_t now = system_time();
	for (BusSource* bus : buses) {
		if (bus->NextTimeout() <= now)
			bus->Process();
	}
}

int RunBridge(int argc, char** argv, const char* usage,
	const std::function<BridgeApplication*()>& make)
{
	if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
		fputs(usage, stdout);
		return 0;
	}
	if (argc != 1) {
		fputs(usage, stderr);
		return 2;
	}

	// Blocked before any thread starts, so that only the signal descriptor sees them.
	sigset_t quitSignals;
	sigemptyset(&quitSignals);
	sigaddset(&quitSignals, SIGINT);
	sigaddset(&quitSignals, SIGTERM);
	sigprocmask(SIG_BLOCK, &quitSignals, nullptr);
	int signals = signalfd(-1, &quitSignals, SFD_NONBLOCK | SFD_CLOEXEC);
	if (signals < 0) {
		fprintf(stderr, "%s: signalfd: %s\n", argv[0], strerror(errno));
		return 1;
	}

	BridgeApplication* bridge = make();
	status_t status = bridge->InitCheck();
	if (status == B_OK)
		status = bridge->RegistrationStatus();
	if (status != B_OK) {
		fprintf(stderr, "%s: cannot register %s: %s\n", bridge->Program(), bridge->Signature(),
			strerror_status(status));
		delete bridge;
		close(signals);
		return 1;
	}
	if (bridge->Connect() != B_OK) {
		delete bridge;
		close(signals);
		return 1;
	}
	bridge->AddSource(signals, POLLIN, [bridge, signals](short) {
		signalfd_siginfo info;
		while (read(signals, &info, sizeof(info)) == sizeof(info))
			bridge->PostMessage(B_QUIT_REQUESTED);
	});
	bridge->Run();
	delete bridge;
	close(signals);
	return 0;
}
