// tovaris-volume's application: scripting messages in, the sound server's volume and mute out.
// Requests are carried out one at a time, each read and written before the next is read, so
// that steps sent faster than the server answers (a held key) add up and none is lost.
#pragma once

#include "PulseLooperApi.h"
#include "VolumeRequest.h"

#include <BridgeApplication.h>

#include <pulse/context.h>
#include <pulse/introspect.h>

#include <deque>
#include <memory>
#include <string>

constexpr const char* kVolumeSignature = "application/x-vnd.Tovaris-Volume";

class VolumeBridge : public BridgeApplication {
public:
	// How long a request may wait for the sound server.
	static constexpr bigtime_t kPatience = 2000000;

	explicit VolumeBridge(const char* signature = kVolumeSignature);
	~VolumeBridge() override;

	void ReadyToRun() override;

private:
	void _Request(BMessage* message);
	struct Pending {
		VolumeRequest request;
		// Owned: the message waits here for its reply.
		std::unique_ptr<BMessage> message;
		bigtime_t queued = 0;
		// Answered already, as one the server took too long for.
		bool answered = false;
	};

	// Answers every request that has waited kPatience for the server, and drops those not yet
	// sent, so that a server that stops and comes back does not replay a held key's steps at
	// once; then waits for the next to come due.
	void _Expire();
	void _ArmExpiry();
	static void _ExpiryEvent(pa_mainloop_api* api, pa_time_event* event, const struct timeval* tv,
		void* data);

	void _Connect();
	void _Disconnect();
	// Starts the first queued request when the server is ready and nothing is in flight.
	void _Next();
	void _Finish(bool succeeded, const std::string& error, int32 result = -1,
		bool haveResult = false, bool isBool = false);
	void _Fail(const std::string& error);
	void _Track(pa_operation* operation);

	void _GotInfo(const pa_cvolume& volume, int muted, uint32_t index);
	static void _StateChanged(pa_context* context, void* data);
	template <typename Info>
	static void _DeviceInfo(pa_context* context, const Info* info, int eol, void* data);
	static void _Done(pa_context* context, int success, void* data);

	PulseLooperApi fPulse;
	pa_time_event* fExpiry = nullptr;
	pa_context* fContext = nullptr;
	std::deque<Pending> fQueue;
	// Whether the context has been ready, for what a failure says.
	bool fConnected = false;
	bool fBusy = false;
	bool fGotInfo = false;
	// The value the current request set, for its reply.
	int32 fResult = 0;
};
