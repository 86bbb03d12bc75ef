// The model functions as commands: before a function follows the indices of a model, its
// command checks them and fails with a Tcl error naming the first one outside its array,
// instead of letting the C function refuse the model with a line on standard error.
#pragma once

#include "kavloModelInt.h"
#include "kb.h"

namespace kavloModel {

template <class R>
kb::Checked<R> refuse(const char *message) {
    if constexpr (std::is_void_v<R>)
        return {Tcl_NewStringObj(message, -1)};
    else
        return {R(), Tcl_NewStringObj(message, -1)};
}

template <auto F, unsigned Uses, kb::FixedString Name>
struct Checking;

template <class R, class... A, R (*F)(GLMmodel *, A...), unsigned Uses, kb::FixedString Name>
struct Checking<F, Uses, Name> {
    static kb::Checked<R> call(GLMmodel *model, A... a) {
        char message[kMessageSize];
        if (!checkModel(model, Uses, Name.s, message)) return refuse<R>(message);
        if constexpr (std::is_void_v<R>) {
            F(model, a...);
            return {nullptr};
        } else {
            return {F(model, a...), nullptr};
        }
    }
};

// Drawing checks what its cleaned mode will use, once: the C function is not called again.
inline kb::Checked<void> checkedDraw(GLMmodel *model, GLuint mode) {
    char message[kMessageSize];
    mode = cleanDrawMode(model, mode, true);
    if (!checkModel(model, drawUses(mode), "glmDraw", message)) return refuse<void>(message);
    drawChecked(model, mode);
    return {nullptr};
}

// The check comes before a list name is taken, so a refused model leaves no list behind.
inline kb::Checked<GLuint> checkedList(GLMmodel *model, GLuint mode) {
    char message[kMessageSize];
    if (!checkModel(model, drawUses(cleanDrawMode(model, mode, false)), "glmList", message))
        return refuse<GLuint>(message);
    GLuint list = glGenLists(1);
    if (!list) return refuse<GLuint>("glmList(): OpenGL gave no display-list name (is a context current?)");
    glNewList(list, GL_COMPILE);
    drawChecked(model, cleanDrawMode(model, mode, true));
    glEndList();
    return {list, nullptr};
}

}  // namespace kavloModel

#define KAVLO_CHECKED(fn, uses) (::kavloModel::Checking<&fn, ::kavloModel::uses, #fn>::call)
