#pragma once

/// The run starts up from its beginning until its main window has been shown and drawn once. Nothing of the
/// user's is open meanwhile, and the toolkit, and the C libraries under it, take much of the memory they ask
/// for as given; so in the program, an allocation that finds no room then ends the run at once with
/// `ExitOutOfMemory` and its words. From its end on, lack of memory is handled and told where it happens.
/// Safe on any thread, and before anything is constructed.
bool startUpLasts();

/// Ends the start-up, for the rest of the run.
void endStartUp();

/// While one lives, the run counts as started: for reading what the user gave the run before the main
/// window opens, whose lack of room is told as it is later.
class OutsideStartUp {
public:
    OutsideStartUp();
    ~OutsideStartUp();
    OutsideStartUp(const OutsideStartUp&) = delete;
    OutsideStartUp& operator=(const OutsideStartUp&) = delete;
};
