#include "PlayerList.h"

#include <algorithm>
#include <tuple>

void PlayerList::Add(const std::string& name, const std::string& owner)
{
	_Erase(name);
	if (!fWatched && !fPlayers.empty()) {
		fWatched = true;
		uint64_t before = ++fClock;
		for (Player& present : fPlayers) {
			if (present.servedUnseen)
				present.lastChange = before;
			present.servedUnseen = false;
		}
	}
	Player player;
	player.name = name;
	player.owner = owner;
	auto at = std::lower_bound(fPlayers.begin(), fPlayers.end(), name,
		[](const Player& entry, const std::string& key) { return entry.name < key; });
	fPlayers.insert(at, player);
}

void PlayerList::Remove(const std::string& name)
{
	_Erase(name);
	if (fPlayers.size() < 2)
		fWatched = false;
}

void PlayerList::_Erase(const std::string& name)
{
	std::erase_if(fPlayers, [&](const Player& player) { return player.name == name; });
}

void PlayerList::Served(const std::string& name)
{
	if (fWatched)
		return;
	for (Player& player : fPlayers) {
		if (player.name == name)
			player.servedUnseen = true;
	}
}

std::vector<std::string> PlayerList::Owners() const
{
	std::vector<std::string> owners;
	for (const Player& player : fPlayers)
		owners.push_back(player.owner);
	return owners;
}

void PlayerList::StatusChanged(const std::string& owner, const std::string& status)
{
	bool playing = status == "Playing";
	for (Player& player : fPlayers) {
		if (player.owner != owner)
			continue;
		player.answered = true;
		if (player.playing == playing)
			continue;
		player.playing = playing;
		player.lastChange = ++fClock;
	}
}

bool PlayerList::Choose(const std::string& wanted, std::string* name) const
{
	const Player* chosen = nullptr;
	if (!wanted.empty()) {
		std::string exact = kPrefix + wanted;
		std::string instance = exact + ".";
		for (const Player& player : fPlayers) {
			if (player.name == exact) {
				chosen = &player;
				break;
			}
			if (chosen == nullptr && player.name.compare(0, instance.size(), instance) == 0)
				chosen = &player;
		}
	} else {
		auto rank = [](const Player& player) {
			return std::make_tuple(player.answered, player.playing, player.lastChange);
		};
		for (const Player& player : fPlayers) {
			if (chosen == nullptr || rank(player) > rank(*chosen))
				chosen = &player;
		}
	}
	if (chosen == nullptr)
		return false;
	*name = chosen->name;
	return true;
}

bool PlayerList::AnyAnswered() const
{
	return std::any_of(fPlayers.begin(), fPlayers.end(),
		[](const Player& player) { return player.answered; });
}
