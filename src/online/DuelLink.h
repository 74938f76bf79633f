// How one side of a duel speaks to the other. The duel screen makes every
// call through a link and hears every call back from it, so the same rounds
// run against a player over the room service and against the computer.
// A call is heard by every member, the sender included, in the order sent.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace tavrin::online {

class DuelLink {
public:
    // name, arguments, and whether the sender may make that call: the
    // master, or this side itself once it is alone.
    using CallHandler = std::function<void(const std::string& name, const nlohmann::json& args, bool fromMaster)>;

    virtual ~DuelLink() = default;
    virtual void setHandler(CallHandler handler) = 0;
    // Makes the rounds, the timers and the result start on both sides.
    virtual bool isMaster() const = 0;
    // Members in the room, this side included.
    virtual int members() const = 0;
    virtual void call(const std::string& name, const nlohmann::json& args = nlohmann::json::array()) = 0;
    // This side's picks so far ("choosenPlayers").
    virtual void publishPicks(const nlohmann::json& picks) = 0;
    // The other side's last published picks; null when there is none.
    virtual nlohmann::json opponentPicks() const = 0;
    // The other side's name as it sent it (unchecked).
    virtual std::string opponentName() const = 0;
    virtual bool vsComputer() const = 0;
    // Ends the link on purpose (no "Disconnected!" alert follows).
    virtual void leave() = 0;
};

} // namespace tavrin::online
