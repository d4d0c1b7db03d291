// The least a batch costs: `nus D1 D2 NAME...` runs `separer-plans NAME D1 D2 > NAME.log`
// for each NAME in turn, each spawned and waited for, nothing else (no depot, no check of
// what is there). Run several at once through xargs -0 -P J -n 64 (bench/README.md).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: nus D1 D2 NAME...\n");
    return 2;
  }
  int statut = 0;
  for (int i = 3; i < argc; ++i) {
    const std::string rapport = std::string(argv[i]) + ".log";
    const int fd = open(rapport.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      std::perror(rapport.c_str());
      return 1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
    char* mots[] = {const_cast<char*>("separer-plans"), argv[i], argv[1], argv[2], nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "separer-plans", &actions, nullptr, mots, environ) != 0) return 1;
    posix_spawn_file_actions_destroy(&actions);
    close(fd);
    int fin;
    if (waitpid(pid, &fin, 0) != pid || fin != 0) statut = 1;
  }
  return statut;
}
