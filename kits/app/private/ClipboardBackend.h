// Where the system clipboard's contents go besides the process. The app kit keeps them in the
// process; a kit with a display installs a factory for a backend that gives them to other
// programs. Kits depend downwards only, so the hook points up and the app kit knows nothing of
// what is behind it.
#pragma once

#include <Message.h>

#include <memory>

namespace BPrivate {

class ClipboardBackend {
public:
	virtual ~ClipboardBackend() = default;
	// The system clipboard's contents: what this process committed while it still holds the
	// clipboard, else what another program holds (empty when nothing can be had).
	virtual status_t Download(BMessage* data) = 0;
	// Makes `data` the system clipboard's contents.
	virtual status_t Upload(const BMessage& data) = 0;
};

// Called at the first lock of the system clipboard; a null backend means the clipboard stays in
// the process. The backend lives while some BClipboard of that name does.
using ClipboardBackendFactory = std::unique_ptr<ClipboardBackend> (*)();
void SetClipboardBackendFactory(ClipboardBackendFactory factory);

} // namespace BPrivate
