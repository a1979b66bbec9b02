// Whether a view is still there after a hook ran. Hooks may delete or move any view, the one
// called included, so the kit never keeps a view's address across a hook: it keeps a handle.
// A view gets a new process-wide token each time it is attached; its window maps the token to
// the view until the view is detached. A handle resolves its token, so a view that was deleted,
// detached or attached again since, or a new view at a freed view's address, resolves to null.
#pragma once

#include <SupportDefs.h>

#include <unordered_map>
#include <vector>

class BView;

namespace BPrivate {

class ViewRegistry {
public:
	// The view's token for this attachment.
	int32 Register(BView* view);
	void Unregister(int32 token);
	BView* Find(int32 token) const;

private:
	std::unordered_map<int32, BView*> fViews;
};

class ViewHandle {
public:
	ViewHandle() = default;
	// Names the view's current attachment; a view without a window gives an empty handle.
	explicit ViewHandle(BView* view);
	ViewHandle(const ViewRegistry* registry, int32 token) : fRegistry(registry), fToken(token) {}

	// The view, while it is attached as it was when the handle was made; null otherwise.
	BView* Get() const { return fRegistry != nullptr ? fRegistry->Find(fToken) : nullptr; }
	explicit operator bool() const { return Get() != nullptr; }
	// Made from an attached view, whether or not that view is still there.
	bool IsSet() const { return fRegistry != nullptr; }
	void Reset() { *this = ViewHandle(); }

private:
	const ViewRegistry* fRegistry = nullptr;
	int32 fToken = 0;
};

// The one walk over views that calls hooks: takes handles of `views` first, then calls `visit`
// for each one that is still attached when its turn comes.
template <typename Visit>
void WalkViews(const std::vector<BView*>& views, Visit visit)
{
	std::vector<ViewHandle> handles;
	handles.reserve(views.size());
	for (BView* view : views)
		handles.emplace_back(view);
	for (const ViewHandle& handle : handles) {
		if (BView* view = handle.Get())
			visit(view);
	}
}

} // namespace BPrivate
