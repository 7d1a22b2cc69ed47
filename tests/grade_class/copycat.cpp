// My own strategy, written from scratch.
#include <array>
#include <utility>
#include <vector>
#include "room.h"
#include "sweep.h"

static std::vector<std::pair<int,int>> findRoute()
{
  std::array<std::array<int,numcols>,numrows> came;
  // A square is numbered row*numcols + column; came holds the number of the square it was reached
  // from, and -1 means not reached yet.
  for (auto &line : came) line.fill(-1);
  const int home = getRow()*numcols + getCol();
  std::vector<std::pair<int,int>> todo{{getRow(), getCol()}};
  // The start is its own predecessor, so it is not queued again and the walk back has a square to
  // end on.
  came[getRow()][getCol()] = home;
  for (std::size_t k = 0; k < todo.size(); ++k)
  {
    int y = todo[k].first, x = todo[k].second;
    if (grid[y][x] == garbage)
    {
      std::vector<std::pair<int,int>> route;
      int at = y*numcols + x;
      while (true)
      {
        route.insert(route.begin(), {at/numcols, at%numcols});
        if (at == home) return route;
        at = came[at/numcols][at%numcols];
      }
    }
    for (int a = -1; a <= 1; a++)
      for (int b = -1; b <= 1; b++)
      {
        int ny = y+a, nx = x+b;
        if (ny < 0 || ny >= numrows || nx < 0 || nx >= numcols) continue;
        if (came[ny][nx] >= 0 || grid[ny][nx] == obstacle) continue;
        came[ny][nx] = y*numcols + x;
        todo.push_back({ny, nx});
      }
  }
  return {};
}

void sweepGrid()
{
  while (true)
  {
    auto route = findRoute();
    if (route.empty()) break;
    // The robot already stands on garbage: the loop below starts at 1 and would ask nothing, and
    // findRoute would return this same route for good.
    if (route.size() == 1) moveTo(route[0].first, route[0].second);
    for (std::size_t s = 1; s < route.size(); s++) moveTo(route[s].first, route[s].second);
  }
}
