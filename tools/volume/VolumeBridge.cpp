#include "VolumeBridge.h"

#include <AppDefs.h>

#include <pulse/error.h>
#include <pulse/timeval.h>
#include <pulse/volume.h>

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kSuite = "suite/vnd.Tovaris-Volume";

} // namespace

VolumeBridge::VolumeBridge(const char* signature)
	: BridgeApplication(signature, "tovaris-volume", kSuite),
	  fPulse(this)
{
	for (uint32 what : {(uint32)'BSET', (uint32)B_SET_PROPERTY, (uint32)'BGET',
			 (uint32)B_GET_PROPERTY, (uint32)'MUTE'})
		AddVerb(what, [this](BMessage* message) { _Request(message); });
}

VolumeBridge::~VolumeBridge()
{
	if (fExpiry != nullptr)
		fPulse.Api()->time_free(fExpiry);
	_Disconnect();
}

void VolumeBridge::ReadyToRun()
{
	_Connect();
}

void VolumeBridge::_Request(BMessage* message)
{
	VolumeRequest request;
	std::string error;
	if (ReadVolumeRequest(*message, Specifiers(), &request, &error) != B_OK) {
		ReplyError(message, error, B_MESSAGE_NOT_UNDERSTOOD);
		return;
	}
	fQueue.push_back(
		Pending{request, std::unique_ptr<BMessage>(DetachCurrentMessage()), system_time(), false});
	if (fContext == nullptr)
		_Connect();
	_Next();
	_ArmExpiry();
}

void VolumeBridge::_ArmExpiry()
{
	pa_mainloop_api* api = fPulse.Api();
	// The oldest request not answered yet comes due first.
	bigtime_t due = B_INFINITE_TIMEOUT;
	for (const Pending& pending : fQueue) {
		if (!pending.answered) {
			due = pending.queued + kPatience;
			break;
		}
	}
	if (due == B_INFINITE_TIMEOUT) {
		if (fExpiry != nullptr)
			api->time_restart(fExpiry, nullptr);
		return;
	}
	struct timeval when;
	pa_gettimeofday(&when);
	pa_timeval_add(&when, std::max<bigtime_t>(due - system_time(), 0));
	if (fExpiry == nullptr)
		fExpiry = api->time_new(api, &when, _ExpiryEvent, this);
	else
		api->time_restart(fExpiry, &when);
}

void VolumeBridge::_ExpiryEvent(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data)
{
	((VolumeBridge*)data)->_Expire();
}

void VolumeBridge::_Expire()
{
	bigtime_t now = system_time();
	std::string error = "the sound server did not answer within "
		+ std::to_string(kPatience / 1000000) + " s; the request was dropped";
	for (auto it = fQueue.begin(); it != fQueue.end();) {
		if (it->answered || now - it->queued < kPatience) {
			++it;
			continue;
		}
		ReplyError(it->message.get(), error);
		it->answered = true;
		// The one on its way to the server stays until the server ends it.
		if (fBusy && it == fQueue.begin())
			++it;
		else
			it = fQueue.erase(it);
	}
	_ArmExpiry();
}

void VolumeBridge::_Connect()
{
	if (fContext != nullptr)
		return;
	fContext = pa_context_new(fPulse.Api(), "Tovaris volume");
	if (fContext == nullptr) {
		_Fail("cannot make a sound server context");
		return;
	}
	pa_context_set_state_callback(fContext, _StateChanged, this);
	// No server of its own: the desktop's, or none.
	if (pa_context_connect(fContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
		_Fail(std::string("cannot reach the sound server: ")
			+ pa_strerror(pa_context_errno(fContext)));
}

void VolumeBridge::_Disconnect()
{
	if (fContext == nullptr)
		return;
	pa_context_set_state_callback(fContext, nullptr, nullptr);
	pa_context_disconnect(fContext);
	pa_context_unref(fContext);
	fContext = nullptr;
	fBusy = false;
	fConnected = false;
}

// A lost or refused connection fails what waits; the next message connects again.
void VolumeBridge::_Fail(const std::string& error)
{
	_Disconnect();
	if (fQueue.empty()) {
		fprintf(stderr, "%s: %s\n", Program(), error.c_str());
		return;
	}
	while (!fQueue.empty()) {
		if (!fQueue.front().answered)
			ReplyError(fQueue.front().message.get(), error);
		fQueue.pop_front();
	}
}

void VolumeBridge::_StateChanged(pa_context* context, void* data)
{
	auto* self = (VolumeBridge*)data;
	switch (pa_context_get_state(context)) {
		case PA_CONTEXT_READY:
			self->fConnected = true;
			self->_Next();
			break;
		case PA_CONTEXT_FAILED:
		case PA_CONTEXT_TERMINATED:
			self->_Fail(std::string(self->fConnected ? "the sound server is gone: "
													 : "cannot reach the sound server: ")
				+ pa_strerror(pa_context_errno(context)));
			break;
		default:
			break;
	}
}

void VolumeBridge::_Track(pa_operation* operation)
{
	if (operation == nullptr) {
		_Finish(false, pa_strerror(pa_context_errno(fContext)));
		return;
	}
	pa_operation_unref(operation);
}

void VolumeBridge::_Next()
{
	if (fBusy || fQueue.empty() || fContext == nullptr
		|| pa_context_get_state(fContext) != PA_CONTEXT_READY)
		return;
	fBusy = true;
	fGotInfo = false;
	const VolumeRequest& request = fQueue.front().request;
	std::string name = request.ServerName();
	if (request.action == VolumeRequest::Action::SetMuted) {
		fResult = request.muted;
		if (request.device == VolumeRequest::Device::Sink)
			_Track(pa_context_set_sink_mute_by_name(fContext, name.c_str(), request.muted, _Done,
				this));
		else
			_Track(pa_context_set_source_mute_by_name(fContext, name.c_str(), request.muted, _Done,
				this));
		return;
	}
	// Every other request starts from what the device has now.
	if (request.device == VolumeRequest::Device::Sink)
		_Track(pa_context_get_sink_info_by_name(fContext, name.c_str(), _DeviceInfo<pa_sink_info>,
			this));
	else
		_Track(pa_context_get_source_info_by_name(fContext, name.c_str(),
			_DeviceInfo<pa_source_info>, this));
}

// Sinks and sources answer with records of the same fields.
template <typename Info>
void VolumeBridge::_DeviceInfo(pa_context* context, const Info* info, int eol, void* data)
{
	auto* self = (VolumeBridge*)data;
	if (info != nullptr)
		self->_GotInfo(info->volume, info->mute, info->index);
	else if (!self->fGotInfo && self->fBusy) {
		const VolumeRequest& request = self->fQueue.front().request;
		self->_Finish(false,
			std::string("no ") + request.DeviceWord() + " \"" + request.ServerName()
				+ "\": " + pa_strerror(pa_context_errno(context)));
	}
}

void VolumeBridge::_GotInfo(const pa_cvolume& volume, int muted, uint32_t index)
{
	if (!fBusy || fGotInfo)
		return;
	fGotInfo = true;
	const VolumeRequest& request = fQueue.front().request;
	bool sink = request.device == VolumeRequest::Device::Sink;
	switch (request.action) {
		case VolumeRequest::Action::GetVolume:
			_Finish(true, "", VolumePercent(pa_cvolume_avg(&volume), PA_VOLUME_NORM), true);
			return;
		case VolumeRequest::Action::GetMuted:
			_Finish(true, "", muted, true, true);
			return;
		case VolumeRequest::Action::ToggleMuted:
			fResult = !muted;
			if (sink)
				_Track(pa_context_set_sink_mute_by_index(fContext, index, !muted, _Done, this));
			else
				_Track(pa_context_set_source_mute_by_index(fContext, index, !muted, _Done, this));
			return;
		case VolumeRequest::Action::StepVolume: {
			pa_cvolume stepped = volume;
			int32 limit = request.boost ? kBoostedVolumeLimitPercent : kVolumeLimitPercent;
			for (uint8_t channel = 0; channel < stepped.channels; channel++) {
				stepped.values[channel] = SteppedVolume(volume.values[channel], request.step, limit,
					PA_VOLUME_NORM);
			}
			fResult = VolumePercent(pa_cvolume_avg(&stepped), PA_VOLUME_NORM);
			if (sink)
				_Track(pa_context_set_sink_volume_by_index(fContext, index, &stepped, _Done, this));
			else
				_Track(
					pa_context_set_source_volume_by_index(fContext, index, &stepped, _Done, this));
			return;
		}
		case VolumeRequest::Action::SetMuted:
			return;
	}
}

void VolumeBridge::_Done(pa_context* context, int success, void* data)
{
	auto* self = (VolumeBridge*)data;
	if (!self->fBusy)
		return;
	bool isBool = self->fQueue.front().request.action != VolumeRequest::Action::StepVolume;
	self->_Finish(success != 0, success ? "" : pa_strerror(pa_context_errno(context)),
		self->fResult, true, isBool);
}

void VolumeBridge::_Finish(bool succeeded, const std::string& error, int32 result, bool haveResult,
	bool isBool)
{
	if (!fBusy || fQueue.empty())
		return;
	Pending done = std::move(fQueue.front());
	fQueue.pop_front();
	fBusy = false;
	if (done.answered) {
		_Next();
		return;
	}
	if (!succeeded)
		ReplyError(done.message.get(), error);
	else {
		BMessage reply(B_REPLY);
		if (haveResult) {
			if (isBool)
				reply.AddBool("result", result != 0);
			else
				reply.AddInt32("result", result);
		}
		reply.AddInt32("error", B_OK);
		ReplyDone(done.message.get(), &reply);
	}
	_Next();
}
