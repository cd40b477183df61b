-- The content's StartUp module in the update tests: which content runs, and what the scripts
-- are told of it. The tests pack it with TAG naming the content.
local TAG = "v1"

function main()
    -- AppConst.Version is the version of the content that runs: the remote one once every
    -- file of it is in place; after a failed update (or a list that could not be had) still
    -- the local one. AppConst.RemoteVersion is the scripts' own: nil until they set it.
    print("SCRIPTS STARTED " .. TAG .. " version " .. AppConst.Version .. " remote " ..
          tostring(AppConst.RemoteVersion))
    -- The launch has shown what the tests look for.
    Application.Quit()
end
