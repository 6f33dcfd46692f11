// The phone page: plays the companion phone app for the computer bound to this stand-in,
// through the stand-in's control interface. Everything shown from the service is set as
// text, never as markup. Every request has a time-out, so a stopped stand-in shows a message
// instead of a spinner.
'use strict';

const TIMEOUT_MS = 4000;
const POLL_MS = 1500;

const CATEGORY_BUTTONS = [
  ['chat', '聊天', '在吗？'],
  ['order', '订单', '你预约的宠物洗护明天 10:00 开始'],
  ['activity', '组局', '小林 邀请你周六去玩飞盘'],
  ['risk', '风险提醒', '你的宠物定位离开了安全区域'],
  ['health', '健康', '该给宠物做驱虫啦'],
  ['contest', '评选', '你的照片入围了本周萌宠评选'],
  ['social', '点赞评论', '木木 赞了你的动态'],
  ['other', '其他', '陪伴计划：今天也陪它玩一会儿吧'],
];
const SLOT_NAMES = { head: '头上', back: '背上', neck: '脖子上' };
const BIND_STATUS = {
  waiting: '等待扫码',
  scanned: '已扫码，等你确认',
  confirmed: '已确认，绑定好了',
  cancelled: '已在手机上取消',
  expired: '绑定码已过期：在电脑上点“刷新”换一个',
  failed: '绑定失败',
};

const $ = (id) => document.getElementById(id);
let view = null; // the latest answer of GET phone
let repliesShown = '';

class Refused extends Error {}
class Offline extends Error {}

// One request to the control interface; GET without a body. Throws Refused with the
// stand-in's own message, or Offline when it cannot be reached in time.
async function call(what, body) {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), TIMEOUT_MS);
  const init = { method: 'GET', cache: 'no-store', signal: abort.signal };
  if (body !== undefined) {
    init.method = 'POST';
    init.headers = { 'Content-Type': 'application/json' };
    init.body = JSON.stringify(body);
  }
  let reply;
  try {
    reply = await fetch('/_control/' + what, init);
  } catch (e) {
    throw new Offline();
  } finally {
    clearTimeout(timer);
  }
  let data = null;
  try {
    data = await reply.json();
  } catch (e) {
    data = null;
  }
  if (!reply.ok) {
    throw new Refused(data && typeof data.error === 'string' ? data.error : '没有办成（' + reply.status + '）');
  }
  return data;
}

function showOffline(on) {
  const box = $('offline');
  box.hidden = !on;
  if (on) {
    box.textContent = '连不上本机的演示服务（' + location.host + '）。它可能已经停止了：' +
      '在终端里重新运行 bash scripts/run.sh，再打开它给出的地址。';
    $('conn').textContent = '没有连上演示服务';
  }
}

let toastTimer = null;
function toast(text, bad) {
  const t = $('toast');
  t.textContent = text;
  t.classList.toggle('bad', !!bad);
  t.classList.add('on');
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => t.classList.remove('on'), 3500);
}

function clock(seconds) {
  const d = new Date(seconds * 1000);
  return String(d.getHours()).padStart(2, '0') + ':' + String(d.getMinutes()).padStart(2, '0');
}

function press(button, on) {
  button.setAttribute('aria-pressed', on ? 'true' : 'false');
}

function button(text, data) {
  const b = document.createElement('button');
  b.textContent = text;
  for (const [k, v] of Object.entries(data)) b.dataset[k] = v;
  return b;
}

function buildOnce(v) {
  if ($('looks').childElementCount === 0) {
    for (const [name, label] of Object.entries(v.looks)) {
      $('looks').append(button(label, { look: name }));
    }
    for (const [slot, items] of Object.entries(v.wardrobe)) {
      const row = document.createElement('div');
      row.className = 'row wrap';
      const label = document.createElement('span');
      label.className = 'slot';
      label.textContent = SLOT_NAMES[slot] || slot;
      row.append(label);
      for (const [item, text] of Object.entries(items)) row.append(button(text, { slot, item }));
      row.append(button('不戴', { slot, item: '' }));
      $('wardrobe').append(row);
    }
  }
}

function render(v) {
  view = v;
  buildOnce(v);
  const seen = v.seen_seconds_ago;
  $('conn').textContent = seen === null ? '电脑上的宠物还没有来同步过'
    : seen <= 90 ? '电脑上的宠物 ' + seen + ' 秒前来同步过'
      : '电脑上的宠物已经 ' + Math.floor(seen / 60) + ' 分钟没来同步了';
  $('bound').textContent = v.bound ? '已绑定 · ' + (v.device || '这台电脑')
    : v.revoked ? '绑定已解除：电脑上会换回默认宠物和新的绑定码' : '这台电脑还没有绑定';

  const bind = v.bind;
  $('bind-code').textContent = bind ? bind.code : '—';
  if (!bind) {
    $('bind-status').textContent = '电脑上还没有绑定码：点一下桌面上的宠物，就会打开绑定窗口';
  } else {
    let text = BIND_STATUS[bind.status] || bind.status;
    if (bind.status === 'waiting' || bind.status === 'scanned') text += ' · 还剩 ' + bind.seconds_left + ' 秒';
    $('bind-status').textContent = text;
  }
  $('bind-status').dataset.status = bind ? bind.status : 'none';
  $('scan').disabled = !bind || bind.status !== 'waiting';
  $('confirm').disabled = !bind || (bind.status !== 'waiting' && bind.status !== 'scanned');
  $('cancel').disabled = $('confirm').disabled;
  $('expire').disabled = $('confirm').disabled;

  $('unread').textContent = String(v.unread);
  for (const b of document.querySelectorAll('[data-level]')) press(b, b.dataset.level === v.level);

  const replies = JSON.stringify(v.replies);
  if (replies !== repliesShown) {
    repliesShown = replies;
    const list = $('replies');
    list.replaceChildren();
    for (const r of v.replies.slice().reverse()) {
      const li = document.createElement('li');
      const who = document.createElement('span');
      who.className = 'who';
      who.textContent = '回复 ' + r.title + ' · ' + clock(r.at) + (r.status === 'review' ? ' · 审核中' : '');
      const text = document.createElement('span');
      text.className = 'text';
      text.textContent = r.text;
      li.append(who, text);
      list.append(li);
    }
    $('no-replies').hidden = v.replies.length > 0;
  }

  const pet = v.pet;
  $('pet-name').textContent = pet.name || '宠物';
  $('pet-sleep').textContent = pet.sleeping ? '（在睡觉）' : '';
  for (const b of document.querySelectorAll('[data-look]')) press(b, b.dataset.look === pet.look);
  for (const b of document.querySelectorAll('[data-slot]')) {
    press(b, (pet.equipped[b.dataset.slot] || '') === b.dataset.item);
  }
  const name = pet.name || '宠物';
  $('trip').textContent = v.trip
    ? name + ' 正在 ' + v.trip.host_name + ' 家找 ' + v.trip.host_pet_name + ' 玩，还剩 ' +
      Math.ceil(v.trip.seconds_left / 60) + ' 分钟'
    : name + ' 在家（在电脑上点它，可以派它去好友家串门）';
  $('trip-end').disabled = !v.trip;
  $('guests').textContent = v.guests ? '有 ' + v.guests + ' 只好友的宠物正在这台电脑上串门' : '';
}

async function poll() {
  try {
    render(await call('phone'));
    showOffline(false);
  } catch (e) {
    if (e instanceof Offline) showOffline(true);
  }
  setTimeout(poll, POLL_MS);
}

function code() {
  if (!view || !view.bind) throw new Refused('电脑上还没有绑定码');
  return view.bind.code;
}

function noticeText(fallback) {
  const text = $('notice-text').value.trim();
  return text || fallback;
}

// What each button does; each answers the text to show when it worked.
const ACTIONS = {
  scan: async () => { await call('scan', { code: code() }); return '已扫码：电脑上会提示“已扫码”'; },
  confirm: async () => { await call('confirm', { code: code() }); return '已确认：电脑马上就绑定好'; },
  cancel: async () => { await call('cancel', { code: code() }); return '已取消这次绑定'; },
  expire: async () => { await call('expire', { code: code() }); return '绑定码已过期'; },
  readall: async () => { await call('close', { all: true }); return '都标成已读了'; },
  message: async () => {
    const field = $('chat-text');
    const text = field.value.trim();
    if (!text) {
      field.focus();
      throw new Refused('先写一句话');
    }
    await call('message', { text });
    field.value = '';
    return '已发给电脑';
  },
  sleep: async () => { await call('pet', { sleeping: true }); return '它去睡觉了'; },
  wake: async () => { await call('pet', { sleeping: false }); return '它醒了'; },
  visitor: async () => { await call('visitor', {}); return '好友来访了'; },
  guest: async () => { await call('guest', {}); return '好友的宠物出发去你的电脑了'; },
  tripend: async () => { await call('trip/end', {}); return '串门结束，它在回家的路上'; },
  rotate: async () => { await call('rotate', {}); return '电脑下次同步时换用新令牌'; },
  revoke: async () => {
    if (!confirm('解除这台电脑的绑定？')) return null;
    await call('revoke', {});
    return '已解除绑定';
  },
  slow: async () => { await call('fault', { kind: 'slow', delay_ms: 8000 }); return '下一次请求会慢 8 秒'; },
  fail500: async () => { await call('fault', { kind: '500' }); return '下一次请求会出错'; },
  reset: async () => {
    if (!confirm('全部重来？这台电脑会解除绑定，宠物和消息都回到最初。')) return null;
    await call('reset', {});
    repliesShown = '';
    return '已经全部重来';
  },
};

function actionOf(b) {
  const d = b.dataset;
  if (d.act) return ACTIONS[d.act];
  if (d.category) {
    return async () => {
      const [, , fallback] = CATEGORY_BUTTONS.find(([c]) => c === d.category);
      if (d.category === 'chat') {
        await call('message', { text: noticeText(fallback) });
      } else {
        await call('notice', { category: d.category, text: noticeText(fallback) });
      }
      return '提醒已发出：电脑下次同步时会冒泡';
    };
  }
  if (d.level) return async () => { await call('prefs', { level: d.level }); return '电脑上显示的提醒内容已改好'; };
  if (d.look) return async () => { await call('look', { look: d.look }); return '换好样子了'; };
  if (d.slot) {
    return async () => {
      await call('look', { equipped: { [d.slot]: d.item } });
      return d.item ? '穿戴好了' : '摘下来了';
    };
  }
  return null;
}

document.addEventListener('click', async (event) => {
  const b = event.target.closest('button');
  if (!b || b.disabled) return;
  const action = actionOf(b);
  if (!action) return;
  b.disabled = true;
  b.classList.add('busy');
  try {
    const done = await action();
    if (done) toast(done, false);
  } catch (e) {
    if (e instanceof Offline) showOffline(true);
    toast(e instanceof Offline ? '连不上本机的演示服务' : e.message, true);
  } finally {
    b.classList.remove('busy');
    b.disabled = false;
    if (view) render(view);
    call('phone').then(render, () => {});
  }
});

document.addEventListener('DOMContentLoaded', () => {
  for (const [category, label] of CATEGORY_BUTTONS) {
    const b = button(label, { category });
    b.id = 'notice-' + category;
    $('categories').append(b);
  }
  $('chat-text').addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && !e.isComposing) $('chat-send').click();
  });
  poll();
});
