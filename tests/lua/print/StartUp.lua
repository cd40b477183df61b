-- Prints, then the process is killed outright: the line must already be in the log file.
function main()
    print("printed before the kill", 42)
    os.execute("kill -9 $PPID")
    print("TEST FAILED: still running after the kill")
end
