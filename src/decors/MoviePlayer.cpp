/*
 * Swaps the player that a proxy forwards its calls to, deleting the previous one only when it is
 * owned and is not the same object again.
 */
#include "decors/MoviePlayer.h"

MoviePlayerProxy::MoviePlayerProxy(int32_t kind) { CreatePlayer(kind == 0 ? 1 : kind); }

MoviePlayerProxy::~MoviePlayerProxy() { SetPlayer(nullptr, false); }

void MoviePlayerProxy::CreatePlayer(int32_t kind) {
  if (kind != 1) return;
  SetPlayer(new NullMoviePlayer, true);
}

void MoviePlayerProxy::SetPlayer(MoviePlayer* player, bool owned) {
  if (player_ != nullptr && owned_ && player_ != player) delete player_;
  player_ = player;
  owned_ = player != nullptr && owned;
}
