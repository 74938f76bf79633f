// The shell's controller registration.
#include "shell/ShellSetup.h"

#include "platform/layout/Controller.h"
#include "shell/MyScrollView.h"
#include "shell/SoundManager.h"
#include "shell/lineObjectHolder.h"
#include "shell/panelController.h"
#include "shell/screenShotShare.h"

namespace tavrin::shell {

// Adds the shell's controller classes to the shared registry, each under the string a layout uses
// to name it. The strings are separate from the class names, so renaming a class does not change
// what layouts must write.
void registerControllers() {
    controllers().add<panelController>("panelController");
    controllers().add<SoundManager>("SoundManager");
    controllers().add<MyScrollView>("MyScrollView");
    controllers().add<nestedScrollHandler>("nestedScrollHandler");
    controllers().add<lineObjectHolder>("lineObjectHolder");
    controllers().add<screenShotShare>("screenShotShare");
}

} // namespace tavrin::shell
