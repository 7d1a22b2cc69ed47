#pragma once

#include <string>
#include <vector>

// A submission's object file, confined before it is linked into an evaluator
// so that nothing of it runs outside the room's sandbox. The evaluator's own
// code runs in the same program, so the object must not be able to run code
// at start-up or at exit, nor take the place of any function or variable that
// code uses. After confining, the object's static initializers sit in a
// section of their own that the room's process runs once its sandbox is up,
// and every symbol it defines for the whole program but sweepGrid carries a
// name of its own. What C++ shares across a program (inline functions and
// variables, templates' instances) keeps its name; the evaluator is linked so
// that its own code and the libraries' come first and keep theirs.

// What confining an object needs, or why it cannot be confined.
struct ObjectPlan {
    std::vector<std::string> renamed;  // what it defines for the whole program but does not share
    std::string refusal;               // why the object is refused; empty if it is not
};

// Reads the ELF relocatable object at path and returns the symbols to rename,
// or a one-line refusal: the file is not such an object; it holds code that
// runs before main or at exit other than static initializers (.preinit_array,
// .ctors, .dtors, .init, .fini, .fini_array, initializers with a priority);
// it defines an indirect function, whose resolver runs at start-up; a
// symbol's name is not plain (letters, digits, `_`, `.`, `$`); or it shares a
// definition under a name that is not C++'s nor the room's state (such as an
// inline function of C linkage named `write`).
ObjectPlan planConfinement(const std::string& path);

// The name that confining gives a symbol of the submission.
std::string confinedName(const std::string& symbol);

// The arguments of objcopy, after the program's name, that confine `object`
// into `confined`, with `map` the file of "old new" symbol names written from
// the plan's renamed symbols.
std::vector<std::string> confineArguments(const std::string& object, const std::string& map,
                                          const std::string& confined);
