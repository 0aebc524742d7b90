#pragma once
// The headless player's habits, one tap at most per habit and frame, as a quick-fingered player
// would: the command's --bot and the benchmarks that play a busy floor use the same ones.
class HeadlessBot {
 public:
  // Taps every money pickup that is out: the active ones of the floor's pool.
  static void Collect();
  // Keeps the tables clean through the cleaning view: a dirty table's clean button opens it, its
  // clean button plays the video (once the advert cool-down is over and no video is playing), and
  // taking the reward closes it. Another view on top is left alone, as it covers the floor.
  static void Clean();
};
