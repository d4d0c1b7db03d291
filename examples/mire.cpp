// mire WIDTH HEIGHT > NAME.pic: writes a raw interleaved RGB test pattern whose three
// planes differ: red grows left to right, green top to bottom, blue makes diagonal bars.

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: mire WIDTH HEIGHT > NAME.pic\n", stderr);
    return 2;
  }
  const int largeur = std::atoi(argv[1]);
  const int hauteur = std::atoi(argv[2]);
  if (largeur < 2 || hauteur < 2) {
    std::fputs("mire: WIDTH and HEIGHT must be at least 2\n", stderr);
    return 2;
  }
  for (int y = 0; y < hauteur; ++y)
    for (int x = 0; x < largeur; ++x) {
      std::putchar(x * 255 / (largeur - 1));
      std::putchar(y * 255 / (hauteur - 1));
      std::putchar((x + y) / 16 % 2 ? 255 : 40);
    }
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
