/*
 * Builds AVM1 bytecode by appending each action to one growing buffer, with higher-level helpers
 * made from the same basic pushes and operations. Values pass between actions on the player's
 * stack, so the order in which emitters run is the order in which operands are pushed. Branches
 * are written with a zero operand and a fixup; finishing the code fills in the distances once the
 * label positions are known. A function body is built by a separate assembler with its own labels,
 * then copied in after its header.
 */
#include "action_assembler.h"

#include <limits>
#include <stdexcept>

namespace lanmei::swf {

namespace {

// Action codes from 0x80 up are followed by a 16-bit payload length; the codes in Op are all below
// that and stand alone as one byte.
constexpr std::uint8_t action_push = 0x96;
constexpr std::uint8_t action_goto_frame = 0x81;
constexpr std::uint8_t action_constant_pool = 0x88;
constexpr std::uint8_t action_store_register = 0x87;
constexpr std::uint8_t action_jump = 0x99;
constexpr std::uint8_t action_if = 0x9D;
constexpr std::uint8_t action_define_function = 0x9B;
// Cannot be a real code position, so it marks a label that has no place yet.
constexpr std::size_t unbound = std::numeric_limits<std::size_t>::max();

// Splits "a.b.c" into "a", "b" and "c". The parts are views into the caller's text, which must
// outlive them. An empty path gives one empty part and is refused like "a..b".
std::vector<std::string_view> split_path(std::string_view path) {
    std::vector<std::string_view> parts;
    while (true) {
        std::size_t dot = path.find('.');
        parts.push_back(path.substr(0, dot));
        if (dot == std::string_view::npos)
            break;
        path.remove_prefix(dot + 1);
    }
    for (std::string_view part : parts)
        if (part.empty())
            throw std::invalid_argument("empty part in a variable path");
    return parts;
}

// Writes one pushed value as a type byte followed by its data. Each alternative of PushValue has
// an exact overload, so a bool is not converted to a number on the way.
struct PushEncoder {
    ByteWriter& out;
    void operator()(const std::string& text) const {
        out.u8(0);
        out.string(text);
    }
    void operator()(double number) const {
        out.u8(6);
        out.avm1_double(number);
    }
    void operator()(std::int32_t number) const {
        out.u8(7);
        out.u32(static_cast<std::uint32_t>(number));
    }
    void operator()(bool truth) const {
        out.u8(5);
        out.u8(truth ? 1 : 0);
    }
    void operator()(Null) const { out.u8(2); }
    void operator()(Undefined) const { out.u8(3); }
    void operator()(Register reg) const {
        out.u8(4);
        out.u8(reg.number);
    }
};

} // namespace

void ActionAssembler::action_with_payload(std::uint8_t code, const Bytes& payload) {
    // Checked before anything is appended, so a throw leaves the code as it was.
    if (payload.size() > 0xFFFF)
        throw std::length_error("AVM1 action payload too long");
    code_.u8(code);
    code_.u16(static_cast<std::uint16_t>(payload.size()));
    code_.bytes(payload);
}

ActionAssembler& ActionAssembler::op(Op code) {
    code_.u8(static_cast<std::uint8_t>(code));
    return *this;
}

// Packs all the values into a single push action; the last one listed ends up on top of the stack.
ActionAssembler& ActionAssembler::push(std::initializer_list<PushValue> values) {
    ByteWriter payload;
    for (const PushValue& value : values)
        std::visit(PushEncoder{payload}, value);
    action_with_payload(action_push, payload.data());
    return *this;
}

// The player copies the top of the stack into the register and leaves the value there; add a pop
// if it is not wanted.
ActionAssembler& ActionAssembler::store_register(std::uint8_t number) {
    action_with_payload(action_store_register, {number});
    return *this;
}

ActionAssembler& ActionAssembler::goto_frame(std::uint16_t frame_index) {
    ByteWriter payload;
    payload.u16(frame_index);
    action_with_payload(action_goto_frame, payload.data());
    return *this;
}

ActionAssembler& ActionAssembler::constant_pool(const std::vector<std::string>& constants) {
    ByteWriter payload;
    payload.u16(static_cast<std::uint16_t>(constants.size()));
    for (const std::string& constant : constants)
        payload.string(constant);
    action_with_payload(action_constant_pool, payload.data());
    return *this;
}

// The id is an index into this assembler's own list. A label must not be used inside a function
// body, whose assembler has a separate list.
ActionAssembler::Label ActionAssembler::new_label() {
    label_positions_.push_back(unbound);
    return {label_positions_.size() - 1};
}

// The label marks the next action to be emitted. It may be bound before or after the branches that
// use it, so loops and forward skips both work.
ActionAssembler& ActionAssembler::bind(Label label) {
    if (label_positions_.at(label.id) != unbound)
        throw std::logic_error("label bound twice");
    label_positions_[label.id] = code_.size();
    return *this;
}

ActionAssembler& ActionAssembler::jump(Label target) {
    code_.u8(action_jump);
    code_.u16(2);
    // Records where the operand starts, so this must run before the placeholder is written.
    fixups_.push_back({code_.size(), target.id});
    code_.u16(0);
    return *this;
}

ActionAssembler& ActionAssembler::jump_if(Label target) {
    code_.u8(action_if);
    code_.u16(2);
    fixups_.push_back({code_.size(), target.id});
    code_.u16(0);
    return *this;
}

ActionAssembler& ActionAssembler::function(std::string_view name,
                                           const std::vector<std::string>& parameters,
                                           const Emit& body) {
    // Branch distances are relative, so those resolved inside the body stay right wherever it is
    // copied.
    ActionAssembler inner;
    body(inner);
    Bytes body_code = inner.finish_body();
    if (body_code.size() > 0xFFFF)
        throw std::length_error("AVM1 function body too long");
    ByteWriter payload;
    payload.string(name);
    payload.u16(static_cast<std::uint16_t>(parameters.size()));
    for (const std::string& parameter : parameters)
        payload.string(parameter);
    payload.u16(static_cast<std::uint16_t>(body_code.size()));
    action_with_payload(action_define_function, payload.data());
    // The body follows the action itself; the code size above tells the player where it ends.
    code_.bytes(body_code);
    return *this;
}

ActionAssembler& ActionAssembler::get(std::string_view path) {
    std::vector<std::string_view> parts = split_path(path);
    // `_root.player._x` becomes: push "_root", get_variable, push "player", get_member, push "_x",
    // get_member. Only the first part is looked up as a variable.
    push(std::string(parts.front())).op(Op::get_variable);
    for (std::size_t index = 1; index < parts.size(); ++index)
        push(std::string(parts[index])).op(Op::get_member);
    return *this;
}

ActionAssembler& ActionAssembler::set(std::string_view path, const Emit& value) {
    std::size_t last_dot = path.rfind('.');
    if (last_dot == std::string_view::npos) {
        push(std::string(path));
        value(*this);
        return op(Op::set_variable);
    }
    get(path.substr(0, last_dot));
    // set_member takes the value from the top, then the member name, then the object, hence this
    // order. The emitter must leave exactly one value.
    push(std::string(path.substr(last_dot + 1)));
    value(*this);
    return op(Op::set_member);
}

ActionAssembler& ActionAssembler::set(std::string_view path, PushValue pushed) {
    return set(path, lanmei::swf::value(std::move(pushed)));
}

void ActionAssembler::push_arguments(const std::vector<Emit>& arguments) {
    // AVM1 pops the first argument first, so they go on the stack last to first.
    for (auto argument = arguments.rbegin(); argument != arguments.rend(); ++argument)
        (*argument)(*this);
    // The count goes on top of the arguments, so each emitter must have pushed exactly one value.
    // The cast selects the int overload; a size_t would be ambiguous.
    push(static_cast<int>(arguments.size()));
}

// For `a.f(1, 2)` the stack is filled with 2, 1, the count 2, the object `a` and the name "f". The
// arguments therefore run before the object is looked up.
ActionAssembler& ActionAssembler::call(std::string_view path, const std::vector<Emit>& arguments) {
    push_arguments(arguments);
    std::size_t last_dot = path.rfind('.');
    if (last_dot == std::string_view::npos)
        return push(std::string(path)).op(Op::call_function);
    get(path.substr(0, last_dot));
    return push(std::string(path.substr(last_dot + 1))).op(Op::call_method);
}

// A call leaves a result even when the function returns nothing; without the pop, each such
// statement would leave a value behind.
ActionAssembler& ActionAssembler::call_and_drop(std::string_view path,
                                                const std::vector<Emit>& arguments) {
    return call(path, arguments).op(Op::pop);
}

ActionAssembler& ActionAssembler::construct(std::string_view class_name,
                                            const std::vector<Emit>& arguments) {
    push_arguments(arguments);
    return push(std::string(class_name)).op(Op::new_object);
}

ActionAssembler& ActionAssembler::when(const Emit& condition, const Emit& then) {
    Label skip = new_label();
    condition(*this);
    // The branch is taken on true, so the condition is inverted to skip the block when it is
    // false. The block should leave the stack as deep as it found it, or the two ways to the label
    // would differ.
    op(Op::logical_not).jump_if(skip);
    then(*this);
    return bind(skip);
}

Bytes ActionAssembler::finish_body() const {
    // Patches a copy, so the assembler stays unchanged and can be extended and finished again.
    ByteWriter code = code_;
    for (const Fixup& fixup : fixups_) {
        std::size_t target = label_positions_.at(fixup.label_id);
        if (target == unbound)
            throw std::logic_error("branch to a label that was never bound");
        // Offsets count from the end of the branch action, which ends right after its operand.
        auto offset = static_cast<std::ptrdiff_t>(target) -
                      static_cast<std::ptrdiff_t>(fixup.offset_position + 2);
        if (offset < std::numeric_limits<std::int16_t>::min() ||
            offset > std::numeric_limits<std::int16_t>::max())
            throw std::length_error("AVM1 branch too far");
        // With a jump at position 0 the operand is at 3 and the action ends at 5. A label at 12
        // gives 7; a label at 0 gives -5, stored as 0xFFFB.
        code.patch_u16(fixup.offset_position, static_cast<std::uint16_t>(offset));
    }
    return code.take();
}

Bytes ActionAssembler::finish() const {
    Bytes code = finish_body();
    // Zero is the end action. Function bodies go without it because their stored size ends them.
    code.push_back(0);
    return code;
}

Emit value(PushValue pushed) {
    return [pushed = std::move(pushed)](ActionAssembler& code) { code.push({pushed}); };
}

// The emitter owns its text, so it can run after the caller's string is gone, and more than once.
Emit path(std::string dotted) {
    return [dotted = std::move(dotted)](ActionAssembler& code) { code.get(dotted); };
}

} // namespace lanmei::swf
