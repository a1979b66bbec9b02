// A window's link to its display: it listens to the host that stands for the window there (input,
// exposure, loss) and owns the compositor that draws what the host shows.
#pragma once

#include "Compositor.h"
#include "HostWindow.h"

#include <atomic>
#include <memory>

class BWindow;

namespace BPrivate {

class HostLink : public HostListener {
public:
	HostLink(BWindow* window, float scale) : fWindow(window), fCompositor(scale) {}

	void HostEvent(BMessage* message) override;
	void HostExposed(BRect rect) override { fCompositor.Show(rect); }
	void HostLost() override;

	BWindow* fWindow;
	Compositor fCompositor;
	std::unique_ptr<HostWindow> fHost;
	int32 fHostSource = -1;
	int32 fSpareTimer = -1;
	std::atomic<bool> fLost{false};
	bool fLossHandled = false;
};

} // namespace BPrivate
