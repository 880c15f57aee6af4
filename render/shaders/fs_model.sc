$input v_texcoord0, v_position, v_normal, v_light

#include <bgfx_shader.sh>
#include "shading.sh"

uniform vec4 u_light;
uniform vec4 u_spotPlace;  // place, on
uniform vec4 u_spotAim;    // direction, range
uniform vec4 u_spotColour; // colour, cone
uniform vec4 u_glass;      // left, top, 1 / width, 1 / height in render pixels; z = 0: no glass mask
uniform vec4 u_ambient;    // ambient colour, additive part
uniform vec4 u_look;       // fixed-colour part, alpha

SAMPLER2D(s_texture, 0);
SAMPLER2D(s_glass, 1);

void main()
{
	vec2 g = (gl_FragCoord.xy - u_glass.xy) * u_glass.zw;
	float glassMask = texture2D(s_glass, g).r;
	vec4 t = texture2D(s_texture, v_texcoord0);
	if (u_glass.z > 0.0 && glassMask < 0.5)
	{
		discard;
	}
	if (t.a < 0.5)
	{
		discard;
	}

	if (u_ambient.w > 0.5)
	{
		gl_FragColor = vec4(t.rgb, 1.0);
	}
	else if (u_look.x > 0.5)
	{
		gl_FragColor = vec4(t.rgb * v_light, u_look.y);
	}
	else
	{
		vec3 n = normalize(v_normal);
		vec3 toLamp = normalize(u_spotPlace.xyz - v_position);
		float factor = min(spotFactorAt(v_position, u_spotPlace, u_spotAim, u_spotColour), 1.0);
		vec3 spot = u_spotColour.rgb * factor * 2.0 * max(dot(n, toLamp), 0.0);
		vec3 base = mix(u_ambient.rgb + v_light, vec3_splat(0.35 + 0.85 * abs(n.y)), u_light.w);
		gl_FragColor = vec4(t.rgb * (base + 0.9 * spot), u_look.y);
	}
}
