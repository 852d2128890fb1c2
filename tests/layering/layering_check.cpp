// Checks every #include of the tree against the layer table; prints each
// breach and fails when there is one.
// Usage: layering_check ROOT [TABLE]   (TABLE defaults to ROOT/cmake/layers.txt)
#include <exception>
#include <iostream>

#include "tests/layering/layering_rules.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: layering_check ROOT [TABLE]\n";
    return 2;
  }
  try {
    const std::filesystem::path root = argv[1];
    const std::filesystem::path table = argc == 3 ? std::filesystem::path(argv[2]) : root / "cmake" / "layers.txt";
    const auto violations = layering::CheckTree(layering::ReadLayers(table), root);
    for (const auto& v : violations)
      std::cerr << v.file << ":" << v.line << ": #include " << v.include << ": " << v.reason << "\n";
    if (!violations.empty()) {
      std::cerr << violations.size() << " include(s) break the layering\n";
      return 1;
    }
    std::cout << "layering: every include keeps to the layers\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "layering_check: " << e.what() << "\n";
    return 2;
  }
}
