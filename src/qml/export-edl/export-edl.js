// Turns an MLT XML project into a CMX 3600 edit decision list: one event per clip of
// every video track of the main tractor, source and record times in timecode.
(function () {
    function attr(tag, name) {
        var m = new RegExp('\\s' + name + '="([^"]*)"').exec(tag);
        return m ? m[1] : '';
    }

    function unescape(text) {
        return text.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"')
            .replace(/&apos;/g, "'").replace(/&amp;/g, '&');
    }

    function elements(xml, name) {
        var list = [];
        var re = new RegExp('<' + name + '\\b[^>]*?(/>|>[\\s\\S]*?</' + name + '>)', 'g');
        var m;
        while ((m = re.exec(xml)) !== null)
            list.push(m[0]);
        return list;
    }

    function property(element, name) {
        var m = new RegExp('<property name="' + name + '">([^<]*)</property>').exec(element);
        return m ? unescape(m[1]) : '';
    }

    function pad(n, width) {
        var s = String(n);
        while (s.length < width)
            s = '0' + s;
        return s;
    }

    function timecode(frames, fps) {
        var rate = Math.round(fps);
        var f = frames % rate;
        var seconds = Math.floor(frames / rate);
        return pad(Math.floor(seconds / 3600), 2) + ':' + pad(Math.floor(seconds / 60) % 60, 2) + ':'
            + pad(seconds % 60, 2) + ':' + pad(f, 2);
    }

    // "hh:mm:ss.mmm", "hh:mm:ss:ff" or a frame count.
    function frames(value, fps) {
        if (!value)
            return 0;
        if (/^\d+$/.test(value))
            return parseInt(value, 10);
        var parts = value.split(':');
        if (parts.length === 4)
            return ((parseInt(parts[0], 10) * 60 + parseInt(parts[1], 10)) * 60 + parseInt(parts[2], 10))
                * Math.round(fps) + parseInt(parts[3], 10);
        var seconds = 0;
        for (var i = 0; i < parts.length; ++i)
            seconds = seconds * 60 + parseFloat(parts[i]);
        return Math.round(seconds * fps);
    }

    function baseName(path) {
        var name = path.replace(/\\/g, '/').split('/').pop();
        var dot = name.lastIndexOf('.');
        return dot > 0 ? name.substring(0, dot) : name;
    }

    return function (xml, options) {
        var profile = elements(xml, 'profile')[0] || '';
        var fps = profile ? parseFloat(attr(profile, 'frame_rate_num')) / parseFloat(attr(profile, 'frame_rate_den'))
                          : 25;
        var producers = {};
        ['producer', 'chain'].forEach(function (kind) {
            elements(xml, kind).forEach(function (p) {
                producers[attr(p, 'id')] = { resource: property(p, 'resource'), start: frames(attr(p, 'in'), fps) };
            });
        });
        var playlists = {};
        elements(xml, 'playlist').forEach(function (p) {
            playlists[attr(p, 'id')] = p;
        });
        var tractors = elements(xml, 'tractor');
        var main = tractors.length ? tractors[tractors.length - 1] : '';
        var title = property(main, 'kadrion:projectName') || 'Qovra';
        var lines = ['TITLE: ' + title, 'FCM: NON-DROP FRAME', ''];
        var event = 1;
        var channels = options && options.channelsAV ? options.channelsAV : 'AA/V';
        elements(main, 'track').forEach(function (track) {
            var playlist = playlists[attr(track, 'producer')];
            var id = attr(track, 'producer');
            // The background and the audio tracks have no picture of their own in the list.
            if (!playlist || id === 'background' || id === 'black_track' || property(playlist, 'kadrion:audio') === '1'
                || attr(track, 'hide') === 'video')
                return;
            var record = 0;
            var entries = /<(entry|blank)\b[^>]*?(\/>|>[\s\S]*?<\/\1>)/g;
            var m;
            while ((m = entries.exec(playlist)) !== null) {
                var tag = m[0];
                if (m[1] === 'blank') {
                    record += frames(attr(tag, 'length'), fps);
                    continue;
                }
                var source = producers[attr(tag, 'producer')] || { resource: '', start: 0 };
                var resource = source.resource;
                var inPoint = frames(attr(tag, 'in'), fps);
                var length = frames(attr(tag, 'out'), fps) - inPoint + 1;
                inPoint += source.start;
                var reel = options && options.useBaseNameForReelName ? baseName(resource) : 'AX';
                lines.push(pad(event, 3) + '  ' + (reel.substring(0, 8) || 'AX') + ' ' + channels + '  C        '
                    + timecode(inPoint, fps) + ' ' + timecode(inPoint + length, fps) + ' '
                    + timecode(record, fps) + ' ' + timecode(record + length, fps));
                if (options && options.useBaseNameForClipComment)
                    lines.push('* FROM CLIP NAME: ' + baseName(resource));
                lines.push('');
                record += length;
                ++event;
            }
        });
        return lines.join('\n');
    };
})()
