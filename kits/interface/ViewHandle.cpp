/*
 * Gives each attached view a number from one counter shared by all windows and finds the view by
 * it again. A token that has been unregistered finds null, not a dangling pointer.
 */
#include "ViewHandle.h"

#include "View.h"
#include "Window.h"

#include <atomic>

namespace BPrivate {

namespace {
std::atomic<int32> sNextViewToken{1};
}

int32 ViewRegistry::Register(BView* view)
{
	int32 token = sNextViewToken++;
	fViews[token] = view;
	return token;
}

void ViewRegistry::Unregister(int32 token)
{
	fViews.erase(token);
}

BView* ViewRegistry::Find(int32 token) const
{
	auto found = fViews.find(token);
	return found != fViews.end() ? found->second : nullptr;
}

ViewHandle::ViewHandle(BView* view)
{
	if (view != nullptr && view->fWindow != nullptr) {
		fRegistry = view->fWindow->fViewRegistry.get();
		fToken = view->fToken;
	}
}

} // namespace BPrivate
