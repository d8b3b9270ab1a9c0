#include "base/product.h"

namespace vm {

std::string message_prefix() {
    std::string prefix = "[";
    prefix += kDisplayName;
    prefix += ']';
    return prefix;
}

}  // namespace vm
