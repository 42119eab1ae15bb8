/*
 * Creates the player and then drives it through two handles. The constructor obtains playerHandle
 * first and uses it to get playerActorHandle. setModel, the 052B methods and the offset query work
 * on the actor handle, while the other methods that need a handle pass the player's. Only
 * modelCommand01B1 can wait for a model, which is why it alone takes a thread.
 */
#include "commands/player.h"

#include "bridge/issue.h"
#include "commands/model_wait.h"
#include "commands/script_control.h"

namespace lumaset {

Player::Player(float x, float y, float z) {
  // The order matters: getPlayerActor is given the playerHandle that createPlayer has just filled.
  issue<Cmd::createPlayer>(0, x, y, z, &playerHandle);
  issue<Cmd::getPlayerActor>(&playerHandle, &playerActorHandle);
}

void Player::setModel(const char* name) {
  // The name appears only in the request. The apply command gets just the actor handle, so it
  // relies on the two commands before it.
  issue<Cmd::requestPlayerModel>(&playerActorHandle, name);
  issue<Cmd::loadRequestedModels>();
  issue<Cmd::applyPlayerModel>(&playerActorHandle);
}

void Player::useModel052B(std::int32_t model, std::int32_t on) {
  issue<Cmd::requestModel>(model);
  issue<Cmd::loadRequestedModels>();
  issue<Cmd::useModel052B>(&playerActorHandle, on);
}

void Player::useModel052BAndRelease(std::int32_t model, std::int32_t on) {
  // The command goes out before the model is released. useModel052B leaves its model requested, so
  // this is the method that gives it up.
  issue<Cmd::useModel052B>(&playerActorHandle, on);
  issue<Cmd::releaseModel>(model);
}

void Player::modelCommand01B1(ScriptThread* thread, std::int32_t model, std::int32_t value) {
  // A loaded model skips both the request and the wait. Otherwise the thread yields with 0 ms
  // between checks, where a car's creation uses 250.
  if (ScriptControl{}.isModelLoaded(model) == 0) requestModelAndWait(thread, model, 0);
  issue<Cmd::playerModelCommand01B1>(&playerHandle, model, value);
}

// The flag is inverted here, so truth() would send the wrong value: locked 1 sends 0, and locked 0
// sends 1.
void Player::lockControls(Flag locked) { issue<Cmd::lockControls>(&playerHandle, locked != 0 ? 0 : 1); }
void Player::setPosition(float x, float y, float z) { issue<Cmd::setPosition>(&playerHandle, x, y, z); }
void Player::setHeading(float degrees) { issue<Cmd::setPlayerHeading>(&playerHandle, degrees); }
void Player::command03C8() { issue<Cmd::command03C8>(); }
void Player::command0110() { issue<Cmd::command0110>(&playerHandle); }

void Player::getOffsetPosition(float dx, float dy, float dz, float* x, float* y, float* z) {
  issue<Cmd::getPlayerOffsetPosition>(&playerActorHandle, dx, dy, dz, x, y, z);
}

std::uint32_t Player::isNearPoint00F5(float x, float y, float z, float rx, float ry, float rz, Flag flag) {
  return issue<Cmd::isNearPoint00F5>(&playerHandle, x, y, z, rx, ry, rz, truth(flag));
}
std::uint32_t Player::isNearPoint00F6(float x, float y, float z, float rx, float ry, float rz, Flag flag) {
  return issue<Cmd::isNearPoint00F6>(&playerHandle, x, y, z, rx, ry, rz, truth(flag));
}
std::uint32_t Player::isInArea02B3(float x1, float y1, float z1, float x2, float y2, float z2, float width,
                                   Flag flag) {
  return issue<Cmd::isInArea02B3>(&playerHandle, x1, y1, z1, x2, y2, z2, width, truth(flag));
}

void Player::setLevel010D(std::int32_t level) { issue<Cmd::setLevel010D>(&playerHandle, level); }
void Player::setting055E(std::int32_t value) { issue<Cmd::setting055E>(&playerHandle, value); }
void Player::setting055F(std::int32_t value) { issue<Cmd::setting055F>(&playerHandle, value); }
void Player::setting055D(std::int32_t value) { issue<Cmd::setting055D>(&playerHandle, value); }
void Player::setting0330(std::int32_t value) { issue<Cmd::setting0330>(&playerHandle, value); }
void Player::setting0222(std::int32_t value) { issue<Cmd::setting0222>(&playerHandle, value); }
void Player::setting035E(std::int32_t value) { issue<Cmd::setting035E>(&playerHandle, value); }
void Player::setting0109(std::int32_t value) { issue<Cmd::setting0109>(&playerHandle, value); }

}  // namespace lumaset
