/* The window benchmark's floor: a blank 450 x 800 SDL window that clears and presents 60 times a
   second through the software renderer on the window's own surface, as the game's window does
   without a GPU, until the given number of seconds has passed; a second argument puts its left
   edge at that x (default: centred), so it can share a screen with the game's window. */
#include <SDL.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  const Uint64 seconds = argc > 1 ? (Uint64)strtoul(argv[1], NULL, 10) : 10;
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
  const int x = argc > 2 ? atoi(argv[2]) : SDL_WINDOWPOS_CENTERED;
  SDL_Window* window = SDL_CreateWindow("floor", x, SDL_WINDOWPOS_CENTERED, 450, 800, 0);
  if (window == NULL) return 1;
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  if (renderer == NULL) return 1;
  const Uint64 end = SDL_GetTicks64() + seconds * 1000;
  while (SDL_GetTicks64() < end) {
    const Uint64 start = SDL_GetTicks64();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    const Uint64 spent = SDL_GetTicks64() - start;
    if (spent < 16) SDL_Delay((Uint32)(16 - spent));
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
