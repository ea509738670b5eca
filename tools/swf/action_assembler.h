// A small assembler for AVM1, the bytecode that DoAction tags and button actions carry.
//
// Scripts are written as C++ calls that emit one action each, plus a few helpers for the
// common shapes: reading and writing dotted paths (`_root.score`), calling a function or a
// method. Branches go to labels that are resolved when the code is finished.
#pragma once

#include "byte_writer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace lanmei::swf {

enum class Op : std::uint8_t {
    next_frame = 0x04,
    play = 0x06,
    stop = 0x07,
    subtract = 0x0B,
    multiply = 0x0C,
    divide = 0x0D,
    logical_not = 0x12,
    pop = 0x17,
    to_integer = 0x18,
    get_variable = 0x1C,
    set_variable = 0x1D,
    random_number = 0x30,
    define_local = 0x3C,
    call_function = 0x3D,
    return_value = 0x3E,
    modulo = 0x3F,
    new_object = 0x40,
    add = 0x47,
    less = 0x48,
    equals = 0x49,
    to_number = 0x4A,
    to_string = 0x4B,
    duplicate = 0x4C,
    get_member = 0x4E,
    set_member = 0x4F,
    increment = 0x50,
    decrement = 0x51,
    call_method = 0x52,
    greater = 0x67,
};

struct Null {};
struct Undefined {};
struct Register {
    std::uint8_t number = 0;
};
using PushValue = std::variant<std::string, double, std::int32_t, bool, Null, Undefined, Register>;

class ActionAssembler;
using Emit = std::function<void(ActionAssembler&)>;

class ActionAssembler {
  public:
    struct Label {
        std::size_t id = 0;
    };

    ActionAssembler& op(Op code);
    ActionAssembler& push(std::initializer_list<PushValue> values);
    ActionAssembler& push(PushValue value) { return push({std::move(value)}); }
    ActionAssembler& push(const char* text) { return push(PushValue{std::string(text)}); }
    ActionAssembler& push(int number) { return push(PushValue{static_cast<std::int32_t>(number)}); }
    ActionAssembler& push(double number) { return push(PushValue{number}); }
    ActionAssembler& push(bool truth) { return push(PushValue{truth}); }
    ActionAssembler& store_register(std::uint8_t number);
    ActionAssembler& goto_frame(std::uint16_t frame_index);
    ActionAssembler& constant_pool(const std::vector<std::string>& constants);

    Label new_label();
    ActionAssembler& bind(Label label);
    ActionAssembler& jump(Label target);
    // Pops a value and jumps when it is true.
    ActionAssembler& jump_if(Label target);

    // Pushes a function object; with a name it is instead stored under that name.
    ActionAssembler& function(std::string_view name, const std::vector<std::string>& parameters,
                              const Emit& body);

    // Pushes the value at a dotted path: `score`, `_root.player._x`, `this.popped`.
    ActionAssembler& get(std::string_view path);
    // Stores what `value` pushes at a dotted path.
    ActionAssembler& set(std::string_view path, const Emit& value);
    ActionAssembler& set(std::string_view path, PushValue value);
    // Numbers and truth values keep their own AVM1 type (a bool would otherwise become an int).
    template <typename Literal>
    requires std::is_arithmetic_v<Literal> ActionAssembler& set(std::string_view path,
                                                                Literal literal) {
        if constexpr (std::is_same_v<Literal, bool>)
            return set(path, PushValue{literal});
        else if constexpr (std::is_integral_v<Literal>)
            return set(path, PushValue{static_cast<std::int32_t>(literal)});
        else
            return set(path, PushValue{static_cast<double>(literal)});
    }
    // Calls the function or method at a dotted path with the arguments each emitter pushes,
    // leaving the result on the stack.
    ActionAssembler& call(std::string_view path, const std::vector<Emit>& arguments = {});
    // The same, dropping the result.
    ActionAssembler& call_and_drop(std::string_view path, const std::vector<Emit>& arguments = {});
    // Pushes `new ClassName(arguments...)`.
    ActionAssembler& construct(std::string_view class_name,
                               const std::vector<Emit>& arguments = {});
    // Runs `then` when the value `condition` pushes is true.
    ActionAssembler& when(const Emit& condition, const Emit& then);

    // The finished code, closed with the end action.
    Bytes finish() const;
    // The finished code without the end action, as a function body is stored.
    Bytes finish_body() const;

  private:
    void action_with_payload(std::uint8_t code, const Bytes& payload);
    void push_arguments(const std::vector<Emit>& arguments);

    ByteWriter code_;
    std::vector<std::size_t> label_positions_;
    struct Fixup {
        std::size_t offset_position;
        std::size_t label_id;
    };
    std::vector<Fixup> fixups_;
};

// Emitters for the most common arguments.
Emit value(PushValue value);
Emit path(std::string path);

} // namespace lanmei::swf
