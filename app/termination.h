// A request to end the program from outside (the session ending, SIGTERM, Ctrl+C)
// closes the main form like its own "E&xit", so the user settings are written.
#pragma once

class QWidget;

// Installs the handlers; the form is closed from the event loop, never from the signal.
void closeOnTermination(QWidget* form);
