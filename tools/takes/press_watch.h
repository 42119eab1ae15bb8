#pragma once
// A key read as a press, not as held: lumaset-takes' start key is polled, and one press must
// start (or stop) one take, however long the user holds it and however often it is read. A key
// already down at the first read was pressed before anyone watched: that is no press.
namespace takes {

class PressWatch {
 public:
  // The key's state as read now; true once for each press, at the first read that finds it down.
  bool pressed(bool down) {
    const bool press = down && seen_ && !wasDown_;
    wasDown_ = down;
    seen_ = true;
    return press;
  }

 private:
  bool seen_ = false;
  bool wasDown_ = false;
};

}  // namespace takes
