#pragma once
// The build's version, as --version prints it: the project's version number, and the checkout's
// `git describe` in parentheses when it was built from one.
namespace engine {

const char* Version();

}  // namespace engine
