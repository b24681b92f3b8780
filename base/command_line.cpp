#include "base/command_line.h"

#include <algorithm>

namespace vorn {

CommandLineOption NextOption(const std::vector<std::string>& args, size_t& i,
                             std::initializer_list<std::string_view> withValue) {
  CommandLineOption o;
  o.name = args[i];
  if (const size_t eq = o.name.find('='); o.name.rfind("--", 0) == 0 && eq != std::string::npos) {
    o.value = o.name.substr(eq + 1);
    o.name.resize(eq);
  }
  const bool takesValue = std::find(withValue.begin(), withValue.end(), o.name) != withValue.end();
  if (!takesValue && o.value) {
    o.error = "option " + o.name + " takes no value";
  } else if (takesValue && !o.value) {
    if (i + 1 >= args.size()) {
      o.error = "option " + o.name + " needs a value";
    } else {
      o.value = args[++i];
    }
  }
  return o;
}

}  // namespace vorn
