#pragma once

// Copying between file descriptors, for the files the evaluator keeps of its
// own (a piped room file, a replay page kept in memory), and reading one whole.

#include <cstddef>

// Copies everything that `from` gives, from where it stands to its end, into
// `to`, retrying interrupted calls and short writes. Returns 0, or the error
// number of the read or write that failed.
int copyToEnd(int from, int to);

// Reads exactly `size` bytes from `fd` into `data`, retrying interrupted
// calls and short reads. Returns false if the descriptor ends or fails first.
bool readFully(int fd, void* data, std::size_t size);
